// @vitest-environment happy-dom
// The detail page over a fake bridge, inside a failure scope as the frame
// gives it: records with odd free fields, the screenshot strip's padding
// tiles, a failed first load and its retry, and a similar-apps answer far
// longer than asked.
import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import DetailPage from '../../src/pages/DetailPage.vue'
import { forgetAllApps } from '../../src/stores/app_lookup.js'
import { installFakeBridge, openInFailureScope } from '../page_in_scope.js'

enableAutoUnmount(afterEach)

const shot = (n) => ({ snapshot_url: `http://s/${n}.png` })
const record = (changes = {}) => ({
  app_id: 7,
  app_name: '七号应用',
  cate_id: 3,
  cate_name: '工具',
  icon: 'http://s/icon.png',
  tags: [{ tag_id: 1, tag_name: '免费' }],
  snapshots: { screenshot: [shot(1), shot(2)], cover: [] },
  ext_info: {},
  description: '一段简介',
  ...changes,
})
const similar = (count) => ({
  data: Array.from({ length: count }, (_, i) => ({ app_id: String(100 + i), app_name: `相似${i}`, icon: '' })),
  total: count,
})

let replies
beforeEach(() => {
  forgetAllApps()
  replies = {
    app_data: () => Promise.resolve(record()),
    app_data_get_cache: ({ appId }) => Promise.resolve({ app_id: appId, app_name: 'x', version_name: '1' }),
    guest_data: () => Promise.resolve(similar(3)),
  }
  installFakeBridge(replies)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function openDetail(id = 7) {
  // The viewer goes to the frame's element, outside the page.
  if (!document.getElementById('frame')) document.body.insertAdjacentHTML('beforeend', '<div id="frame"></div>')
  return openInFailureScope([{ path: '/detail/:id', name: 'detail', component: DetailPage }], `/detail/${id}`)
}

const nameShown = (wrapper) => wrapper.find('[data-testid=app-name]')

describe('the detail page with odd free fields', () => {
  it.each([
    ['a null tag', { tags: [null, { tag_id: 1, tag_name: '免费' }] }, ['免费']],
    ['tags of every type', { tags: ['x', 3, [], { tag_name: '无编号' }, { tag_id: 2, tag_name: 9 }] }, ['无编号', '9']],
    ['tags that are no list', { tags: { tag_id: 1 } }, []],
    ['no tags at all', { tags: undefined }, []],
    ['null screenshots', { snapshots: { screenshot: [null, shot(1), 'x', { snapshot_url: 5 }] } }, ['免费']],
    ['snapshots that are no object', { snapshots: 'none' }, ['免费']],
    ['null snapshots and ext_info', { snapshots: null, ext_info: null }, ['免费']],
  ])('%s still shows the page and its download button', async (_, changes, tags) => {
    replies.app_data = () => Promise.resolve(record(changes))
    const wrapper = await openDetail()
    expect(nameShown(wrapper).text()).toBe('七号应用')
    expect(wrapper.findAll('.tag').map((t) => t.text())).toEqual(tags)
    expect(wrapper.find('.header-button').exists()).toBe(true)
    expect(wrapper.findAll('[data-testid=screenshot]').length).toBeGreaterThanOrEqual(3)
  })
})

describe('the screenshot strip', () => {
  const tiles = (wrapper) => wrapper.findAll('[data-testid=screenshot]')
  const viewerOpen = () => document.querySelector('[data-testid=preview]') !== null

  it.each([
    ['no screenshots', [], []],
    ['two screenshots', [shot(1), shot(2)], [0, 1]],
  ])('with %s opens the viewer only from a tile that holds one', async (_, screenshot, clickable) => {
    replies.app_data = () => Promise.resolve(record({ snapshots: { screenshot, cover: [] } }))
    const opened = []
    for (let k = 0; k < 3; k++) {
      const wrapper = await openDetail()
      expect(tiles(wrapper)).toHaveLength(3)
      await tiles(wrapper)[k].trigger('click')
      await flushPromises()
      if (viewerOpen()) opened.push(k)
      expect(tiles(wrapper)[k].classes('padding')).toBe(!clickable.includes(k))
      wrapper.unmount()
    }
    expect(opened).toEqual(clickable)
  })

  it('opens the viewer at the tile clicked', async () => {
    const wrapper = await openDetail()
    await tiles(wrapper)[1].trigger('click')
    await flushPromises()
    expect(viewerOpen()).toBe(true)
    expect(wrapper.findComponent({ name: 'ScreenshotPreview' }).props('index')).toBe(1)
  })
})

describe('a first load the catalogue could not answer', () => {
  it('shows the failure in place of the default record, and a retry shows the app', async () => {
    replies.app_data = () => Promise.reject('网络错误')
    const wrapper = await openDetail()
    expect(nameShown(wrapper).exists()).toBe(false)
    expect(wrapper.find('[data-testid=facts]').exists()).toBe(false)
    expect(wrapper.find('.header-button').exists()).toBe(false)
    expect(wrapper.find('[data-testid=catalogue-failure]').text()).toContain('无法连接应用商店')
    // No similar apps are asked for a record that never came.
    expect(window.__VEMORA__.invoke.mock.calls.filter(([name]) => name === 'guest_data')).toEqual([])

    replies.app_data = () => Promise.resolve(record())
    await wrapper.find('[data-testid=catalogue-retry]').trigger('click')
    await flushPromises()
    await flushPromises()
    expect(nameShown(wrapper).text()).toBe('七号应用')
    expect(wrapper.find('[data-testid=catalogue-failure]').exists()).toBe(false)
  })

  it('says so in the similar apps where only they failed, and not where there are none', async () => {
    replies.guest_data = () => Promise.reject('<html>502 Bad Gateway</html>')
    let wrapper = await openDetail()
    expect(nameShown(wrapper).text()).toBe('七号应用')
    expect(wrapper.find('[data-testid=catalogue-failure]').exists()).toBe(true)
    wrapper.unmount()
    replies.guest_data = () => Promise.reject('没有数据')
    wrapper = await openDetail()
    expect(wrapper.find('[data-testid=catalogue-failure]').exists()).toBe(false)
  })
})

describe('a similar-apps answer far longer than asked', () => {
  it.each([
    [20000, 120],
    [13, 13],
  ])('of %i entries shows %i', async (count, shown) => {
    replies.guest_data = () => Promise.resolve(similar(count))
    const wrapper = await openDetail()
    expect(wrapper.findAll('[data-testid=similar] .download-item')).toHaveLength(shown)
  })
})
