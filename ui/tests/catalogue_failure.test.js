// @vitest-environment happy-dom
// A failed catalogue answer is not an empty one: the search, more and
// section pages inside the frame's failure scope, over a fake bridge whose
// catalogue answers fail or say "没有数据", and "重试" once it answers again.
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { forgetAllApps } from '../src/stores/app_lookup.js'
import { NO_DATA, createLoadFailures, isCatalogueFailure } from '../src/utils/catalogue_failure.js'
import { installFakeBridge, openInFailureScope } from './page_in_scope.js'

enableAutoUnmount(afterEach)

const BAD_GATEWAY = '<html>\r\n<head><title>502 Bad Gateway</title></head>'
const app = (id) => ({ app_id: id, app_name: `应用${id}`, icon: '', editor_intro: 'i', description: 'd' })

let replies
beforeEach(() => {
  forgetAllApps()
  replies = {
    app_data_get_cache: ({ appId }) => Promise.resolve({ app_id: appId, app_name: 'x', version_name: '1' }),
    more_data: () => Promise.resolve({ data: [app(900)], total: 1 }),
  }
  installFakeBridge(replies)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('a failed catalogue answer', () => {
  it.each([
    [NO_DATA, false],
    ['网络错误', true],
    [BAD_GATEWAY, true],
    ['服务繁忙，请稍后再试', true],
    [new Error('expected value at line 1 column 1'), true],
  ])('%s counts as a failure: %s', (error, failure) => {
    expect(isCatalogueFailure(error)).toBe(failure)
  })

  it('is kept by load until that load succeeds or finds nothing', () => {
    const failures = createLoadFailures()
    failures.note('a', '网络错误')
    failures.note('b', BAD_GATEWAY)
    expect([failures.failed, failures.has('a')]).toEqual([true, true])
    failures.note('a')
    failures.note('b', NO_DATA)
    expect(failures.failed).toBe(false)
  })
})

const open = (path) =>
  openInFailureScope(
    [
      { path: '/search/:name', name: 'search', component: () => import('../src/pages/SearchPage.vue') },
      { path: '/more/:name', name: 'more', component: () => import('../src/pages/MorePage.vue') },
      { path: '/media', name: 'media', component: () => import('../src/pages/MediaPage.vue') },
    ],
    path,
  )

const notice = (wrapper) => wrapper.find('[data-testid=catalogue-failure]')

describe('the search page', () => {
  it('says the catalogue could not be reached, never that there are no results, and a retry shows them', async () => {
    replies.search_data = () => Promise.reject(BAD_GATEWAY)
    const wrapper = await open('/search/pdf')
    expect(wrapper.find('[data-testid=search-empty]').exists()).toBe(false)
    expect(notice(wrapper).text()).toContain('无法连接应用商店，请检查网络后重试')
    replies.search_data = () => Promise.resolve({ data: [app(1), app(2)], total: 2 })
    await wrapper.find('[data-testid=catalogue-retry]').trigger('click')
    await flushPromises()
    await flushPromises()
    expect(notice(wrapper).exists()).toBe(false)
    expect(wrapper.find('[data-testid=search-heading]').text()).toBe('pdf 搜索结果(2)')
  })

  it('keeps its empty state for a search the catalogue has nothing for', async () => {
    replies.search_data = () => Promise.reject(NO_DATA)
    const wrapper = await open('/search/pdf')
    expect(wrapper.find('[data-testid=search-empty]').text()).toContain('暂无“pdf”的搜索结果，')
    expect(notice(wrapper).exists()).toBe(false)
  })
})

describe('the more page', () => {
  it.each([
    ['a code other than 0', '服务繁忙，请稍后再试', true],
    ['an empty component', NO_DATA, false],
  ])('after %s shows the failure notice: %s', async (_, error, shown) => {
    replies.component_data = () => Promise.reject(error)
    const wrapper = await open('/more/NavRecommendBaoKuan')
    expect(notice(wrapper).exists()).toBe(shown)
  })
})

describe('a section page', () => {
  it.each([
    ['every section failed', () => Promise.reject('网络错误'), true],
    [
      'one section failed',
      ({ componentCode }) =>
        componentCode === 'MediaBanner' ? Promise.reject('网络错误') : Promise.resolve({ component_data: [app(1)] }),
      true,
    ],
    ['every section empty', () => Promise.reject(NO_DATA), false],
  ])('where %s shows the failure notice: %s', async (_, answer, shown) => {
    replies.component_data = answer
    const wrapper = await open('/media')
    expect(notice(wrapper).exists()).toBe(shown)
  })

  it('loads again on "重试" and shows its sections', async () => {
    replies.component_data = () => Promise.reject('网络错误')
    const wrapper = await open('/media')
    expect(wrapper.findAll('.download-item')).toHaveLength(0)
    replies.component_data = () => Promise.resolve({ component_name: '名称', component_data: [app(1), app(2)] })
    await wrapper.find('[data-testid=catalogue-retry]').trigger('click')
    await flushPromises()
    await flushPromises()
    expect(notice(wrapper).exists()).toBe(false)
    expect(wrapper.findAll('.download-item').length).toBeGreaterThan(0)
  })
})
