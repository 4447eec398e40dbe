// @vitest-environment happy-dom
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'

import { START_FAILED_PREFIX, downloadWithLatestData } from '../src/components/download/download_start.js'
import DownloadList from '../src/components/frame/DownloadList.vue'
import { barPercent, createStatePasses, rowLine } from '../src/components/frame/download_list_states.js'
import { badgeText, createHoverWatch, createPositionTracker } from '../src/components/frame/frame_logic.js'
import SearchBox from '../src/components/frame/SearchBox.vue'
import {
  createSuggestions,
  leavesSearchFlow,
  onIconSide,
  resetKeywordIfNeeded,
  throttle,
} from '../src/components/frame/search_logic.js'
import { forgetAllApps } from '../src/stores/app_lookup.js'
import { DOWNLOAD_STATUS, downloadStore, INSTALL_STATUS } from '../src/stores/download.js'
import { formatSize } from '../src/utils/format_size.js'

enableAutoUnmount(afterEach)

let replies
function installBridge() {
  window.__VEMORA__ = {
    invoke: vi.fn((name, args) => {
      const reply = replies[name]
      return typeof reply === 'function'
        ? reply(args)
        : reply === undefined
          ? Promise.resolve(null)
          : Promise.resolve(reply)
    }),
    listen: vi.fn(() => Promise.resolve(() => {})),
    once: vi.fn(() => Promise.resolve(() => {})),
  }
}

const app = (app_id, app_name) => ({ app_id, app_name, icon: '', editor_intro: `${app_name} intro`, description: 'd' })

beforeEach(() => {
  forgetAllApps()
  replies = {
    app_data_get_cache: (args) => Promise.resolve(app(args.appId, `app ${args.appId}`)),
    component_data: (args) =>
      Promise.resolve({ component_data: [app(1, `${args.componentCode} 1`), app(2, 'second')] }),
    search_suggest_data: () => Promise.reject('没有数据'),
  }
  installBridge()
})

afterEach(() => {
  downloadStore.list = []
})

function router() {
  const page = { template: '<div />' }
  return createRouter({
    history: createMemoryHistory(),
    routes: ['/', '/ai', '/detail/:id', '/search/:name', '/more/:name'].map((path) => ({
      path,
      name: path === '/' ? 'recommend' : path.split('/')[1],
      component: page,
    })),
  })
}

describe('suggestions', () => {
  it('show only the reply of the latest keyword, whatever order the replies arrive in', async () => {
    const pending = {}
    const fetch = vi.fn(({ keyword }) => new Promise((resolve) => (pending[keyword] = resolve)))
    const shown = []
    const box = createSuggestions(fetch, (list) => shown.push(list))
    const asked = ['p', 'pd', 'pdf'].map((keyword) => box.ask(keyword))
    pending.pdf(['PDF full'])
    pending.p(['P first'])
    pending.pd(['PD second'])
    await Promise.all(asked)
    expect(shown).toEqual([['PDF full']])
    expect(fetch.mock.calls.map(([args]) => args)).toEqual([
      { keyword: 'p', size: 5, page: 1 },
      { keyword: 'pd', size: 5, page: 1 },
      { keyword: 'pdf', size: 5, page: 1 },
    ])
  })

  it('an input method composing pinyin sends nothing until the keyword is committed', async () => {
    const r = router()
    await r.push('/')
    const wrapper = mount(SearchBox, { global: { plugins: [r] } })
    await flushPromises()
    const asked = () =>
      window.__VEMORA__.invoke.mock.calls.filter(([name]) => name === 'search_suggest_data').map(([, a]) => a.keyword)
    expect(asked()).toEqual([''])
    const input = wrapper.find('input')
    await input.trigger('compositionstart')
    for (const text of ['p', 'pi', 'pin', 'piny']) {
      input.element.value = text
      await input.trigger('input')
    }
    expect(asked()).toEqual([''])
    input.element.value = '拼音'
    await input.trigger('compositionend')
    await flushPromises()
    expect(asked()).toEqual(['', '拼音'])
  })

  it('a failure empties the list', async () => {
    const shown = []
    await createSuggestions(
      () => Promise.reject('没有数据'),
      (list) => shown.push(list),
    ).ask('zz')
    expect(shown).toEqual([[]])
  })
})

describe('keyword reset after the detail pages', () => {
  it.each([
    ['detail', 'recommend', true],
    ['detail', 'search', false],
    ['search', 'detail', false],
    ['search', 'more', true],
    ['detail', 'detail', true],
    ['recommend', 'ai', false],
  ])('%s -> %s leaves the search flow: %s', (from, to, leaves) => {
    expect(leavesSearchFlow(from, to)).toBe(leaves)
  })

  it('clears only with the mark set, and takes the mark away', () => {
    const storage = new Map()
    const s = { getItem: (k) => storage.get(k) ?? null, removeItem: (k) => storage.delete(k) }
    const clear = vi.fn()
    expect(resetKeywordIfNeeded('detail', 'recommend', s, clear)).toBe(false)
    storage.set('fromDetail', 'true')
    expect(resetKeywordIfNeeded('detail', 'search', s, clear)).toBe(false)
    expect(storage.has('fromDetail')).toBe(true)
    expect(resetKeywordIfNeeded('search', 'recommend', s, clear)).toBe(true)
    expect(clear).toHaveBeenCalledTimes(1)
    expect(storage.has('fromDetail')).toBe(false)
  })

  it('the search box clears its keyword when the user leaves search for a section', async () => {
    const r = router()
    await r.push('/')
    const wrapper = mount(SearchBox, { global: { plugins: [r] } })
    await flushPromises()
    await wrapper.find('input').setValue('pdf')
    await r.push('/search/pdf')
    await r.push('/detail/3')
    sessionStorage.setItem('fromDetail', 'true')
    await r.push('/search/pdf')
    await flushPromises()
    expect(wrapper.find('input').element.value).toBe('pdf')
    await r.push('/ai')
    await flushPromises()
    expect(wrapper.find('input').element.value).toBe('')
    expect(sessionStorage.getItem('fromDetail')).toBeNull()
  })
})

describe('frame rules', () => {
  it.each([
    [0, ''],
    [-1, ''],
    [1, '1'],
    [9, '9'],
    [10, '...'],
    [120, '...'],
  ])('badge for %d updatable programs: "%s"', (count, text) => {
    expect(badgeText(count)).toBe(text)
  })

  it('tells back navigation apart and keeps the place only going back to the same route', () => {
    const seen = createPositionTracker()
    expect(seen(1, 'ai', 'recommend')).toEqual({ back: false, scrollTop: true })
    expect(seen(2, 'detail', 'ai')).toEqual({ back: false, scrollTop: true })
    expect(seen(3, 'detail', 'detail')).toEqual({ back: false, scrollTop: true })
    expect(seen(2, 'detail', 'detail')).toEqual({ back: true, scrollTop: false })
    expect(seen(1, 'ai', 'detail')).toEqual({ back: true, scrollTop: true })
  })

  it.each([
    [202, 300, true],
    [201, 300, false],
    [150, 300, false],
  ])('mouse-down at %d of %d px is on the icon side: %s', (x, width, icon) => {
    expect(onIconSide(x, width)).toBe(icon)
  })

  it('the drag close runs at most once per 100 ms', () => {
    let now = 0
    const run = vi.fn()
    const limited = throttle(run, 100, () => now)
    for (now = 0; now < 300; now += 20) limited()
    expect(run).toHaveBeenCalledTimes(3)
  })
})

describe('download popover hover', () => {
  function setup() {
    const area = document.createElement('div')
    const row = document.createElement('div')
    const outside = document.createElement('div')
    area.append(row)
    document.body.append(area, outside)
    const shown = []
    const watch = createHoverWatch({ contains: (t) => area.contains(t), set: (v) => shown.push(v) })
    const fire = (target, type) => target.dispatchEvent(new MouseEvent(type, { bubbles: true }))
    return { area, row, outside, shown, watch, fire }
  }
  afterEach(() => document.body.replaceChildren())

  it('closes on the first move or press outside even when no mouseleave comes', () => {
    for (const type of ['mousemove', 'mousedown']) {
      const { row, outside, shown, watch, fire } = setup()
      watch.enter()
      fire(row, 'mousemove')
      expect(shown).toEqual([true])
      row.remove() // the deleted download's row was under the pointer
      fire(outside, type)
      expect(shown).toEqual([true, false])
      fire(outside, type)
      expect(shown).toEqual([true, false])
      document.body.replaceChildren()
    }
  })

  it('mouseleave still closes it, and a closed popover stops watching', () => {
    const { outside, shown, watch, fire } = setup()
    watch.enter()
    watch.enter()
    watch.leave()
    fire(outside, 'mousemove')
    watch.enter()
    expect(shown).toEqual([true, false, true])
  })
})

describe('download list', () => {
  it('computes every state of a list before swapping them in; a failure keeps the old map', async () => {
    const applied = []
    const calc = vi.fn((id) => (id === 9 ? Promise.reject('网络错误') : Promise.resolve(`s${id}`)))
    const run = createStatePasses(calc, (states) => applied.push(states))
    expect(await run([{ app_id: 1 }, { app_id: 2 }])).toBe(true)
    expect(await run([{ app_id: 1 }, { app_id: 9 }, { app_id: 3 }])).toBe(false)
    expect(applied).toEqual([{ 1: 's1', 2: 's2' }])
    expect(calc).not.toHaveBeenCalledWith(3)
  })

  it.each([
    [
      { status: DOWNLOAD_STATUS.downloading, downloaded: 1536, size: 1048576, speed: 500 },
      'start',
      'sizes',
      '1.5 KB / 1 MB',
      '0 KB/s',
    ],
    [
      { status: DOWNLOAD_STATUS.paused, downloaded: 0, size: 0, speed: 9 },
      'resume',
      'sizes',
      '0 Bytes / 0 Bytes',
      undefined,
    ],
    [{ status: DOWNLOAD_STATUS.queued, downloaded: 0, size: 10 }, 'progress', 'sizes', '0 Bytes / 10 Bytes', undefined],
    [{ status: DOWNLOAD_STATUS.completed }, 'install', 'done', '下载完成', undefined],
    [{ status: DOWNLOAD_STATUS.completed }, 'installing', 'installing', '正在安装中...', undefined],
    [{ status: DOWNLOAD_STATUS.failed, error: '网络错误' }, 'resume', 'error', '网络错误', undefined],
  ])('row line of %j in state %s', (entry, state, kind, text, speed) => {
    const line = rowLine(entry, state, formatSize)
    expect(line.kind).toBe(kind)
    expect(line.text).toBe(text)
    if (speed !== undefined) expect(line.speed).toBe(speed)
    else expect(line.speed || undefined).toBeUndefined()
  })

  it.each([
    [{ size: 0, downloaded: 5 }, 0],
    [{ size: 200, downloaded: 50 }, 25],
    [{ size: 100, downloaded: 300 }, 100],
  ])('bar of %j is %d %%', (entry, percent) => {
    expect(barPercent(entry)).toBe(percent)
  })

  it('a paused row shows the sizes without speed, resume and delete; a failed one its error and retry', async () => {
    downloadStore.list = [
      {
        app_id: 1,
        app_name: 'A',
        icon: '',
        status: DOWNLOAD_STATUS.paused,
        size: 2048,
        downloaded: 1024,
        speed: 4096,
        error: '',
      },
      {
        app_id: 2,
        app_name: 'B',
        icon: '',
        status: DOWNLOAD_STATUS.failed,
        size: 10,
        downloaded: 1,
        speed: 0,
        error: '磁盘空间不足',
      },
    ]
    const wrapper = mount(DownloadList)
    await flushPromises()
    const [paused, failed] = wrapper.findAll('.row')
    expect(paused.find('.row-line').text()).toBe('1 KB / 2 KB')
    expect(paused.find('.row-speed').exists()).toBe(false)
    expect(paused.find('.row-bar-fill').classes()).not.toContain('running')
    expect(paused.findAll('.row-actions .icon').map((i) => i.text())).toEqual(['\uE016', '\uE015'])
    expect(failed.find('.row-line').classes()).toContain('line-error')
    expect(failed.find('.row-line').text()).toBe('磁盘空间不足')
    expect(failed.findAll('.row-actions .icon').map((i) => i.text())).toEqual(['\uE018', '\uE015'])
    expect(wrapper.find('.list-title').text()).toBe('下载 0')
  })
})

describe('the exact texts', () => {
  it.each([
    [
      'the start failure prefix, with an ASCII colon and a space',
      async () => {
        const toast = vi.fn()
        const backend = { app_data: () => Promise.reject('网络错误'), download_start_smart: vi.fn() }
        await downloadWithLatestData({ app_id: 4, need_launch: true }, { backend, toast })
        return [START_FAILED_PREFIX, toast.mock.calls[0][0]]
      },
      ['下载失败: ', '下载失败: 网络错误'],
    ],
    [
      'the guesses panel',
      async () => {
        const r = router()
        await r.push('/')
        const wrapper = mount(SearchBox, { global: { plugins: [r] } })
        await flushPromises()
        await wrapper.find('input').trigger('focusin')
        return wrapper.findAll('.panel-title').map((t) => t.text())
      },
      ['热搜榜', '猜你在找'],
    ],
    [
      'the empty download list',
      async () => {
        const wrapper = mount(DownloadList)
        await flushPromises()
        return wrapper.find('.empty-text').text()
      },
      '当前暂无下载任务',
    ],
    [
      'an installing row',
      async () => {
        downloadStore.list = [
          {
            app_id: 5,
            app_name: 'E',
            icon: '',
            status: DOWNLOAD_STATUS.completed,
            install_status: INSTALL_STATUS.installing,
            install_program: '',
          },
        ]
        const wrapper = mount(DownloadList)
        await flushPromises()
        return wrapper.find('.row-line').text()
      },
      '正在安装中...',
    ],
  ])('%s', async (_, read, expected) => {
    expect(await read()).toEqual(expected)
  })
})
