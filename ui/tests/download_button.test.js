// @vitest-environment happy-dom
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'

import DownloadButton from '../src/components/download/DownloadButton.vue'
import DownloadButtonTransparent from '../src/components/download/DownloadButtonTransparent.vue'
import DownloadButtonDetail from '../src/components/download/DownloadButtonDetail.vue'
import DownloadItem from '../src/components/DownloadItem.vue'
import { forgetAllApps } from '../src/stores/app_lookup.js'
import { DOWNLOAD_STATUS, downloadStore, INSTALL_STATUS } from '../src/stores/download.js'
import { programStore } from '../src/stores/program.js'
import { fakeObserver } from './fake_observer.js'

enableAutoUnmount(afterEach)

let replies
let calls

function installBridge() {
  calls = []
  window.__VEMORA__ = {
    invoke: vi.fn((name, args) => {
      calls.push([name, args])
      const reply = replies[name]
      return typeof reply === 'function' ? reply(args) : Promise.resolve(reply ?? null)
    }),
    listen: vi.fn(() => Promise.resolve(() => {})),
    once: vi.fn(() => Promise.resolve(() => {})),
  }
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve()
  await nextTick()
}

beforeEach(() => {
  forgetAllApps()
  vi.useFakeTimers()
  replies = { app_data_get_cache: { app_id: 7, app_name: 'Editor', version_name: '2.0' } }
  installBridge()
})

afterEach(() => {
  vi.useRealTimers()
  downloadStore.list = []
  programStore.list = []
  forgetAllApps()
})

const stateOf = (wrapper) => wrapper.find('.download-button-logic').attributes('data-state')

describe('list download button', () => {
  it("follows the store: progress after 100 ms, open at once; the skin's listener hears each change", async () => {
    const heard = []
    const wrapper = mount(DownloadButton, { props: { app_id: 7, onStatus: (state) => heard.push(state) } })
    await settle()
    expect(stateOf(wrapper)).toBe('start')
    expect(wrapper.text()).toContain('安装')
    downloadStore.list = [
      { app_id: 7, status: DOWNLOAD_STATUS.downloading, size: 200, downloaded: 50, app_version_name: '2.0' },
    ]
    await settle()
    expect(stateOf(wrapper)).toBe('start')
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(stateOf(wrapper)).toBe('progress')
    expect(wrapper.find('.layer-progress').text()).toBe('25%')
    expect(heard).toEqual(['progress'])
    programStore.list = [{ name: 'Editor', update: null }]
    downloadStore.list = [
      {
        app_id: 7,
        status: DOWNLOAD_STATUS.completed,
        install_status: INSTALL_STATUS.installed,
        install_program: 'Editor',
      },
    ]
    await settle()
    expect(stateOf(wrapper)).toBe('open')
    expect(heard).toEqual(['progress', 'open'])
  })

  it('clamps what it draws to 0..100', async () => {
    downloadStore.list = [{ app_id: 7, status: DOWNLOAD_STATUS.downloading, size: 100, downloaded: 400 }]
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(wrapper.find('.layer-progress').text()).toBe('100%')
  })

  it('a second click on 安装 before the state changed sends no second start, and the row hears no click', async () => {
    let finishStart
    replies.download_start_smart = () => new Promise((resolve) => (finishStart = resolve))
    const rowClick = vi.fn()
    const wrapper = mount({
      components: { DownloadButton },
      template: '<div @click="rowClick"><DownloadButton :app_id="7" /></div>',
      setup: () => ({ rowClick }),
    })
    await settle()
    await wrapper.find('.download-button-logic').trigger('click')
    await settle()
    await wrapper.find('.download-button-logic').trigger('click')
    await settle()
    const starts = () => calls.filter(([name]) => name === 'download_start_smart')
    expect(starts()).toEqual([['download_start_smart', { appId: 7, needLaunch: true }]])
    // The start replies, its progress event is on the way: still no repeat.
    downloadStore.list = [{ app_id: 7, status: DOWNLOAD_STATUS.queued, size: 0, downloaded: 0 }]
    finishStart(null)
    await settle()
    await wrapper.find('.download-button-logic').trigger('click')
    await settle()
    expect(starts()).toHaveLength(1)
    expect(rowClick).not.toHaveBeenCalled()
  })

  it('clicks act on the shown state', async () => {
    downloadStore.list = [{ app_id: 7, status: DOWNLOAD_STATUS.downloading, size: 10, downloaded: 1 }]
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    await wrapper.find('.download-button-logic').trigger('click')
    expect(calls.filter(([name]) => name !== 'app_data_get_cache')).toEqual([['download_pause', { appId: 7 }]])
  })

  it('open without a record opens the installed program by its catalogue name', async () => {
    programStore.list = [{ name: 'Editor', update: null }]
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    await wrapper.find('.download-button-logic').trigger('click')
    await settle()
    expect(calls.filter(([name]) => name === 'open_installed_app')).toEqual([
      ['open_installed_app', { appName: 'Editor' }],
    ])
  })

  it('a result that arrives after unmount is ignored and starts no timer', async () => {
    let answer
    replies.app_data_get_cache = () => new Promise((resolve) => (answer = resolve))
    // Listed as updatable without a download record: the state waits for the
    // catalogue record, and "update" would start the 100 ms timer.
    programStore.list = [{ name: 'Editor', update: { app_id: 7 } }]
    const heard = []
    const wrapper = mount(DownloadButton, { props: { app_id: 7, onStatus: (state) => heard.push(state) } })
    await settle()
    expect(calls.filter(([name]) => name === 'app_data_get_cache')).toHaveLength(1)
    wrapper.unmount()
    answer({ app_id: 7, app_name: 'Editor' })
    await settle()
    expect(vi.getTimerCount()).toBe(0)
    expect(heard).toEqual([])
  })

  it('an older computation answered late does not replace the state of a newer one', async () => {
    let answer
    replies.app_data_get_cache = () => new Promise((resolve) => (answer = resolve))
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    // A paused download arrives while the first computation waits for the
    // catalogue record; no further event would correct a stale "start".
    downloadStore.list = [{ app_id: 7, status: DOWNLOAD_STATUS.paused, size: 10, downloaded: 5 }]
    await settle()
    answer({ app_id: 7, app_name: 'Editor' })
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(stateOf(wrapper)).toBe('resume')
  })

  it('recomputes on program-list-changed and when updates appear', async () => {
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    programStore.list = [{ name: 'Editor', update: null }]
    window.dispatchEvent(new CustomEvent('program-list-changed'))
    await settle()
    expect(stateOf(wrapper)).toBe('open')
    programStore.list = [{ name: 'Editor', update: { app_id: 7 } }]
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(stateOf(wrapper)).toBe('update')
    expect(wrapper.text()).toContain('升级')
  })

  it('app id 0 shows nothing', async () => {
    const wrapper = mount(DownloadButton, { props: { app_id: 0 } })
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(stateOf(wrapper)).toBe('')
    expect(wrapper.findAll('.layer.active')).toHaveLength(0)
  })
})

describe('button layers', () => {
  const layersOf = (wrapper) =>
    wrapper.findAll('.layer').map((layer) => {
      const name = layer
        .classes()
        .find((c) => c.startsWith('layer-'))
        .slice('layer-'.length)
      return layer.classes().includes('active') ? `${name}*` : name
    })
  const record = (status, downloaded = 50) => [{ app_id: 7, status, size: 100, downloaded }]

  it('are made as states first show and kept; each shown layer has its own face at the current percent', async () => {
    // What the shown layers say, with the width of their bar as "text|percent"
    // (the pause layer shows under the pointer).
    const faces = (wrapper) =>
      wrapper.findAll('.layer.active').map((layer) => {
        const face = layer.find('.face')
        const bar = face.exists() && face.attributes('style').match(/background-size: (\d+)%/)
        return bar ? `${layer.text()}|${bar[1]}` : layer.text()
      })
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    expect(layersOf(wrapper)).toEqual(['start*'])
    // [the pointer, download list, layers after it (* shown), the shown layers' faces].
    // The pause layer is made when the pointer is first over a running download.
    const steps = [
      [null, record(DOWNLOAD_STATUS.downloading, 20), ['start', 'progress*'], ['20%|20']],
      ['mouseenter', record(DOWNLOAD_STATUS.downloading, 25), ['start', 'progress*', 'pause*'], ['25%|25', '暂停|25']],
      ['mouseleave', record(DOWNLOAD_STATUS.paused, 30), ['start', 'progress', 'pause', 'resume*'], ['继续|30']],
      [null, record(DOWNLOAD_STATUS.paused, 35), ['start', 'progress', 'pause', 'resume*'], ['继续|35']],
      [
        null,
        record(DOWNLOAD_STATUS.downloading, 40),
        ['start', 'progress*', 'pause*', 'resume'],
        ['40%|40', '暂停|40'],
      ],
      [null, [], ['start*', 'progress', 'pause', 'resume'], ['安装']],
    ]
    for (const [pointer, list, layers, shownFaces] of steps) {
      if (pointer) await wrapper.find('.download-button-logic').trigger(pointer)
      downloadStore.list = list
      await settle()
      vi.advanceTimersByTime(100)
      await nextTick()
      expect(layersOf(wrapper)).toEqual(layers)
      expect(faces(wrapper)).toEqual(shownFaces)
    }
    // Shown from the start it appears as it is; made later it fades in.
    expect(wrapper.find('.layer-start').classes()).not.toContain('fresh')
    expect(wrapper.find('.layer-resume').classes()).toContain('fresh')
  })

  it('a pointer resting on the button when its download starts gets the pause layer', async () => {
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    await settle()
    await wrapper.find('.download-button-logic').trigger('mouseenter')
    downloadStore.list = record(DOWNLOAD_STATUS.downloading, 60)
    await settle()
    vi.advanceTimersByTime(100)
    await nextTick()
    expect(layersOf(wrapper)).toEqual(['start', 'progress*', 'pause*'])
    expect(wrapper.find('.layer-pause').text()).toBe('暂停')
  })

  it('out of view holds the percent drawn and lands each change without a fade; back in view it draws the current one', async () => {
    const observers = []
    const saved = globalThis.IntersectionObserver
    globalThis.IntersectionObserver = class {
      constructor(callback) {
        this.callback = callback
        observers.push(this)
      }
      observe(element) {
        this.element = element
      }
      unobserve() {}
    }
    try {
      const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
      await settle()
      const report = async (isIntersecting) => {
        observers[0].callback([{ target: observers[0].element, isIntersecting }])
        await nextTick()
      }
      const root = () => wrapper.find('.download-button-logic')
      const step = async (list) => {
        downloadStore.list = list
        await settle()
        vi.advanceTimersByTime(100)
        await nextTick()
      }
      await step(record(DOWNLOAD_STATUS.downloading, 20))
      expect(wrapper.find('.layer-progress').text()).toBe('20%')
      await report(false)
      expect(root().classes()).toContain('still')
      await step(record(DOWNLOAD_STATUS.downloading, 60))
      expect(wrapper.find('.layer-progress').text()).toBe('20%')
      // A state follows at once all the same, and its layer, made out of view, does not fade in.
      await step(record(DOWNLOAD_STATUS.paused, 70))
      expect(layersOf(wrapper)).toEqual(['start', 'progress', 'resume*'])
      expect(wrapper.find('.layer-resume').classes()).not.toContain('fresh')
      await report(true)
      expect(root().classes()).not.toContain('still')
      expect(wrapper.find('.layer-resume').text()).toBe('继续')
      expect(wrapper.find('.layer-resume .face').attributes('style')).toContain('background-size: 70%')
    } finally {
      globalThis.IntersectionObserver = saved
    }
  })

  it('the bar glides to a new percent only when it moves by a visible step', async () => {
    const wrapper = mount(DownloadButton, { props: { app_id: 7 } })
    const face = () => wrapper.find('.layer-progress .face')
    // [downloaded of 1000, bar size, glides]
    const steps = [
      [100, '10% 100%', false],
      [110, '11% 100%', false],
      [300, '30% 100%', true],
      [310, '31% 100%', false],
      [329, '32% 100%', false],
      [350, '35% 100%', true],
      [1200, '100% 100%', true],
    ]
    for (const [downloaded, size, glides] of steps) {
      downloadStore.list = [{ app_id: 7, status: DOWNLOAD_STATUS.downloading, size: 1000, downloaded }]
      await settle()
      vi.advanceTimersByTime(100)
      await nextTick()
      expect([face().element.style.backgroundSize, face().classes().includes('glide')]).toEqual([size, glides])
    }
  })

  it.each([
    ['list', DownloadButton],
    ['transparent', DownloadButtonTransparent],
  ])(
    "%s skin: mounting asks for no frame and reads no layout (rows reserve the skin's fixed width)",
    async (_name, skin) => {
      const read = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get')
      const wrappers = [1, 2, 3].map((app_id) => mount(skin, { props: { app_id } }))
      await settle()
      expect(vi.getTimerCount()).toBe(0)
      expect(read).not.toHaveBeenCalled()
      wrappers.forEach((wrapper) => wrapper.unmount())
      read.mockRestore()
    },
  )
})

describe('download buttons dropped with their page', () => {
  const skins = [
    ['list', DownloadButton],
    ['transparent', DownloadButtonTransparent],
    ['detail', DownloadButtonDetail],
  ]

  it.each(skins)('%s skin: after 20 mounts and unmounts nothing reaches the dropped buttons', async (_name, skin) => {
    const added = vi.spyOn(window, 'addEventListener')
    const removed = vi.spyOn(window, 'removeEventListener')
    for (let visit = 0; visit < 20; visit++) {
      const wrappers = [1, 2, 3].map((app_id) => mount(skin, { props: { app_id } }))
      await settle()
      for (const wrapper of wrappers) wrapper.unmount()
    }
    const kept = (spy) => spy.mock.calls.filter(([type]) => type === 'program-list-changed')
    expect(kept(removed).map(([, fn]) => fn)).toEqual(kept(added).map(([, fn]) => fn))
    // No button subscribes to the bridge itself; the stores' subscriptions are made once.
    expect(window.__VEMORA__.listen).not.toHaveBeenCalled()

    forgetAllApps()
    calls = []
    downloadStore.list = [{ app_id: 1, status: DOWNLOAD_STATUS.downloading, size: 10, downloaded: 1 }]
    programStore.list = [{ name: 'Editor', update: { app_id: 2 } }]
    window.dispatchEvent(new CustomEvent('program-list-changed'))
    await settle()
    expect(calls).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
    added.mockRestore()
    removed.mockRestore()
  })
})

describe('app rows', () => {
  it('make their button, and look their app up, only once they first come near the view', async () => {
    const { Observer, reach } = fakeObserver({ near: false })
    vi.stubGlobal('IntersectionObserver', Observer)
    try {
      const wrapper = mount(DownloadItem, { props: { app_id: 7, app_name: 'Editor' } })
      await settle()
      expect(wrapper.find('.download-button').exists()).toBe(false)
      expect(calls).toEqual([])
      reach()
      await settle()
      expect(wrapper.find('.download-button').exists()).toBe(true)
      expect(calls.map(([name]) => name)).toEqual(['app_data_get_cache'])
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
