// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { SECTION_TABLE } from '../../src/components/section/section_table.js'
import { fakeObserver } from '../fake_observer.js'

const cover = (id, n) => ({ snapshot_url: `http://c/cover/${id}/${n}.png` })
const app = (id) => ({
  app_id: id,
  app_name: `应用${id}`,
  icon: `http://c/icon/${id}.png`,
  editor_intro: '简介',
  description: '描述',
  snapshots: { cover: [cover(id, 1), cover(id, 2), cover(id, 3)], screenshot: [] },
})
const banner = (id) => ({
  app_id: id,
  image_url: `http://c/banner/${id}.png`,
  ad_name: `广告${id}`,
  title: 't',
  description: 'd',
})

const FAILING = 'NavVideoCelebrityVideo'
const calls = []

// The real rows and buttons run against this back end: every app is known,
// none is downloaded or installed.
vi.mock('../../src/api/backend.js', () => ({
  listenEvent: vi.fn(async () => () => {}),
  onceEvent: vi.fn(async () => () => {}),
  app_data_get_cache: vi.fn(async ({ appId }) => ({ app_id: appId, app_name: `应用${appId}`, version_name: '1.0' })),
  component_data: vi.fn(async ({ componentCode, size }) => {
    calls.push(componentCode)
    if (componentCode === FAILING) throw '组件暂时不可用'
    const isBanner = componentCode.startsWith('HomeHotRecommendBanner')
    const entries = Array.from({ length: 20 }, (_, i) => (isBanner ? banner(2000 + i) : app(1000 + i)))
    return {
      component_code: componentCode,
      component_name: `名称${componentCode}`,
      component_subtitle: '副标题',
      component_data: entries.slice(0, isBanner ? 3 : size),
    }
  }),
}))
vi.mock('../../src/utils/dominant_color.js', () => ({ getDominantColor: vi.fn(async () => '#102030') }))
vi.mock('../../src/utils/detail_click.js', () => ({ DetailClick: vi.fn() }))
vi.mock('../../src/router.js', () => ({ default: { push: vi.fn() } }))

const pages = {
  recommend: () => import('../../src/pages/RecommendPage.vue'),
  ai: () => import('../../src/pages/AiPage.vue'),
  game: () => import('../../src/pages/GamePage.vue'),
  media: () => import('../../src/pages/MediaPage.vue'),
  office: () => import('../../src/pages/OfficePage.vue'),
}

async function open(name) {
  const page = (await pages[name]()).default
  const wrapper = mount(page, { attachTo: document.body })
  await flushPromises()
  await flushPromises()
  return wrapper
}

function plainSections(wrapper) {
  return wrapper
    .findAll('section.catalogue-section')
    .map((s) => [s.attributes('data-section'), s.findAll('.download-item').length, s.find('.section-title').text()])
}

beforeEach(() => {
  calls.length = 0
  vi.spyOn(console, 'error').mockImplementation(() => {})
  // What the rows make once they come near the view is all made.
  vi.stubGlobal('IntersectionObserver', fakeObserver().Observer)
})
afterEach(() => {
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('catalogue section pages', { timeout: 30000 }, () => {
  it.each(Object.keys(SECTION_TABLE))('%s shows its plain sections in the table order, cut to size', async (name) => {
    const wrapper = await open(name)
    const expected = SECTION_TABLE[name].map(([code, size, kind]) => {
      const rows = code === FAILING ? 0 : kind === 'f' ? Math.min(size, 3) : size
      return [code, rows, code === FAILING ? '' : `名称${code}`]
    })
    const shown = plainSections(wrapper)
    expect(shown.slice(-expected.length)).toEqual(expected)
    wrapper.unmount()
  })

  // The web engine keeps memory for every element that ever had a custom
  // property inline, and these pages are rebuilt on every visit.
  it.each(Object.keys(SECTION_TABLE))('%s sets no custom property inline', async (name) => {
    const wrapper = await open(name)
    const inline = [...document.querySelectorAll('[style]')]
      .filter((e) => /(^|;)\s*--/.test(e.getAttribute('style')))
      .map((e) => `${e.className}: ${e.getAttribute('style')}`)
    expect(inline).toEqual([])
    wrapper.unmount()
  })

  it('the recommend page loads the banner and ranking first, then the showcase, the hot grid and the sections', async () => {
    const wrapper = await open('recommend')
    expect(calls.slice(0, 6)).toEqual([
      'HomeHotRecommendBanner',
      'HomeHotRecommendBannerRight',
      'HomeDownloadRankingGroup1',
      'HomeDownloadRankingGroup2',
      'HomeDownloadRankingGroup3',
      'HomeFunplayRecommend',
    ])
    expect(calls.slice(6, 9)).toEqual(['NavRecommendBaoKuan', 'HomeFunplay', 'HomeAI'])
    expect(wrapper.findAll('.hot-tile')).toHaveLength(16)
    expect(wrapper.findAll('.ranking-row')).toHaveLength(12)
    expect(wrapper.findAll('.banner-card')).toHaveLength(3)
    expect(wrapper.findAll('.showcase-row')).toHaveLength(5)
    expect(wrapper.findAll('.rank-badge').map((b) => b.text())).toEqual([
      '1',
      '2',
      '3',
      '4',
      '1',
      '2',
      '3',
      '4',
      '1',
      '2',
      '3',
      '4',
    ])
    wrapper.unmount()
  })

  it('the game showcase follows activeIndex modulo the count', async () => {
    const wrapper = await open('recommend')
    const rows = wrapper.findAll('.showcase-row')
    await rows[3].trigger('click')
    expect(wrapper.findAll('.showcase-row')[3].classes()).toContain('active')
    expect(wrapper.findAll('.showcase-item')[0].attributes('style')).toContain('translateY(-300%)')
    wrapper.unmount()
  })

  it('the game tabs show one list at a time, a list has its buttons once shown, and "更多" follows the active tab', async () => {
    const router = (await import('../../src/router.js')).default
    const wrapper = await open('game')
    const lists = wrapper.findAll('.game-tab-list')
    expect(lists.map((l) => l.classes().includes('active'))).toEqual([true, false, false, false])
    expect(lists.map((l) => l.findAll('.download-item').length)).toEqual([12, 12, 12, 12])
    const buttons = () => wrapper.findAll('.game-tab-list').map((l) => l.findAll('.download-button').length)
    expect(buttons()).toEqual([12, 0, 0, 0])
    await wrapper.findAll('.game-tab-title')[2].trigger('click')
    expect(buttons()).toEqual([12, 0, 12, 0])
    await wrapper.find('.game-tabs-more').trigger('click')
    expect(router.push).toHaveBeenLastCalledWith({
      name: 'more',
      params: { name: 'NavGameOnlineGameTab' },
      query: { back: 'true' },
    })
    await wrapper.findAll('.game-tab-title')[0].trigger('click')
    expect(wrapper.findAll('.game-tab-list').map((l) => l.classes().includes('active'))).toEqual([
      true,
      false,
      false,
      false,
    ])
    expect(buttons()).toEqual([12, 0, 12, 0])
    wrapper.unmount()
  })

  it('the AI carousel gets its colours from the first covers', async () => {
    const wrapper = await open('ai')
    expect(wrapper.findAll('.ai-card')).toHaveLength(6)
    expect(wrapper.findAll('.ai-bar')).toHaveLength(6)
    expect(wrapper.find('.ai-card.active .ai-card-mask').classes()).toContain('shown')
    wrapper.unmount()
  })

  it.each([
    ['media', 5],
    ['office', 5],
  ])('%s card banner shows five cards, only the first with its icon', async (name, count) => {
    const wrapper = await open(name)
    const cards = wrapper.findAll('.card-banner .fixed-item')
    expect(cards).toHaveLength(count)
    expect(cards[0].classes()).toContain('card-banner-first')
    wrapper.unmount()
  })

  it('leaving and re-entering each page ten times leaves no timer and no listener behind', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
    const added = new Map()
    const count = (target, name) => {
      const add = target.addEventListener.bind(target)
      const remove = target.removeEventListener.bind(target)
      vi.spyOn(target, 'addEventListener').mockImplementation((type, fn, o) => {
        added.set(name, (added.get(name) ?? 0) + 1)
        add(type, fn, o)
      })
      vi.spyOn(target, 'removeEventListener').mockImplementation((type, fn, o) => {
        added.set(name, (added.get(name) ?? 0) - 1)
        remove(type, fn, o)
      })
    }
    count(window, 'window')
    count(document, 'document')
    try {
      for (const name of Object.keys(pages)) {
        for (let visit = 0; visit < 10; visit++) {
          const wrapper = await open(name)
          await vi.advanceTimersByTimeAsync(12000)
          wrapper.unmount()
          await vi.advanceTimersByTimeAsync(2000)
        }
        expect(vi.getTimerCount(), name).toBe(0)
        for (const [target, n] of added) expect(n, `${name} ${target}`).toBeLessThanOrEqual(0)
      }
    } finally {
      vi.useRealTimers()
    }
  }, 120000)
})
