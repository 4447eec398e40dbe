// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { AUTOPLAY_MS, createSlideAutoplay } from '../src/components/showcase/slide_autoplay.js'
import { ADVANCE_MS, createStackedCarousel } from '../src/components/showcase/stacked_carousel.js'
import { SLIDE_MS, createShowcaseTimers } from '../src/components/showcase/showcase_timers.js'

vi.mock('../src/utils/detail_click.js', () => ({ DetailClick: vi.fn() }))
vi.mock('../src/components/download/DownloadButtonTransparent.vue', () => ({ default: { render: () => null } }))
vi.mock('../src/components/DownloadItem.vue', () => ({ default: { render: () => null } }))

// A document whose visibility the test sets.
function fakePage() {
  const page = new EventTarget()
  page.hidden = false
  page.show = (shown) => {
    page.hidden = !shown
    page.dispatchEvent(new Event('visibilitychange'))
  }
  return page
}

function setDocumentHidden(hidden) {
  Object.defineProperty(document, 'hidden', { value: hidden, configurable: true })
  document.dispatchEvent(new Event('visibilitychange'))
}

let frames = 0

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
  frames = 0
  // Animation frames at 60 per second on the fake clock, counted.
  vi.stubGlobal('requestAnimationFrame', (callback) => {
    frames++
    return setTimeout(() => callback(Date.now()), 16)
  })
  vi.stubGlobal('cancelAnimationFrame', (id) => clearTimeout(id))
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  delete document.hidden
  document.body.innerHTML = ''
})

describe('slide autoplay', () => {
  function autoplay() {
    const page = fakePage()
    const advance = vi.fn()
    const a = createSlideAutoplay({ advance, page })
    a.start()
    return { a, advance, page }
  }

  it('advances every 5 s', () => {
    const { advance } = autoplay()
    vi.advanceTimersByTime(AUTOPLAY_MS - 1)
    expect(advance).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    vi.advanceTimersByTime(AUTOPLAY_MS)
    expect(advance).toHaveBeenCalledTimes(2)
  })

  it.each([
    ['the pointer', (a) => a.pointerEnter(), (a) => a.pointerLeave()],
    ['a hidden page', (a, page) => page.show(false), (a, page) => page.show(true)],
  ])('holds under %s and goes on with the time that was left', (_what, hold, release) => {
    const { a, advance, page } = autoplay()
    vi.advanceTimersByTime(3000)
    hold(a, page)
    expect(vi.getTimerCount()).toBe(0)
    vi.advanceTimersByTime(AUTOPLAY_MS * 4)
    expect(advance).not.toHaveBeenCalled()
    release(a, page)
    vi.advanceTimersByTime(AUTOPLAY_MS - 3000 - 1)
    expect(advance).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(advance).toHaveBeenCalledTimes(1)
  })

  it('needs both holds gone: a page shown again under the pointer stays still', () => {
    const { a, advance, page } = autoplay()
    a.pointerEnter()
    page.show(false)
    page.show(true)
    vi.advanceTimersByTime(AUTOPLAY_MS * 2)
    expect(advance).not.toHaveBeenCalled()
    a.pointerLeave()
    vi.advanceTimersByTime(AUTOPLAY_MS)
    expect(advance).toHaveBeenCalledTimes(1)
  })

  it('a slide change by hand starts a full period', () => {
    const { a, advance } = autoplay()
    vi.advanceTimersByTime(4000)
    a.restart()
    vi.advanceTimersByTime(AUTOPLAY_MS - 1)
    expect(advance).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(advance).toHaveBeenCalledTimes(1)
  })

  it('started on a hidden page, it waits until the page shows; stop ends the timer and the watching', () => {
    const page = fakePage()
    page.hidden = true
    const advance = vi.fn()
    const a = createSlideAutoplay({ advance, page })
    a.start()
    expect(vi.getTimerCount()).toBe(0)
    page.show(true)
    expect(a.running()).toBe(true)
    a.stop()
    page.show(false)
    page.show(true)
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('the other carousels hold while the page is hidden', () => {
  it('the stacked carousel stops advancing and starts again when shown, unless under the pointer', () => {
    const page = fakePage()
    const c = createStackedCarousel(() => 4, globalThis, page)
    c.start()
    page.show(false)
    vi.advanceTimersByTime(ADVANCE_MS * 3)
    expect(c.state.active).toBe(0)
    c.pointerEnter()
    page.show(true)
    vi.advanceTimersByTime(ADVANCE_MS * 2)
    expect(c.state.active).toBe(0)
    c.pointerLeave()
    vi.advanceTimersByTime(ADVANCE_MS)
    expect(c.state.active).toBe(1)
    c.stop()
  })

  it('the showcase item pauses its covers and resumes when shown', () => {
    const page = fakePage()
    const slider = { index: 0, isEnd: false, slideNext: () => slider.index++, slideTo: (i) => (slider.index = i) }
    const t = createShowcaseTimers({ emitNext: vi.fn(), page })
    t.setAutoplay(true)
    t.attach(slider)
    page.show(false)
    vi.advanceTimersByTime(SLIDE_MS * 3)
    expect(slider.index).toBe(0)
    expect(t.running()).toEqual({ slide: false, next: false, rewind: false })
    page.show(true)
    vi.advanceTimersByTime(SLIDE_MS)
    expect(slider.index).toBe(1)
    t.stop()
  })
})

const banners = Array.from({ length: 3 }, (_, i) => ({
  app_id: 10 + i,
  image_url: `http://b/${i}.png`,
  ad_name: `b${i}`,
}))
const games = Array.from({ length: 4 }, (_, i) => ({ app_id: 20 + i, app_name: `g${i}`, snapshots: { cover: [] } }))

describe.each([
  [
    'recommend banner',
    '../src/pages/recommend/BannerCarousel.vue',
    '.banner-carousel',
    banners,
    (w) => Number(w.find('.swiper-slide-active').attributes('data-app')) - 10,
  ],
  [
    'game banner',
    '../src/components/showcase/GameBannerSlider.vue',
    '.game-swiper-slider',
    games,
    (w) => w.findAll('.game-thumb').findIndex((t) => t.classes('current')),
  ],
])('the %s', (_name, path, area, list, shown) => {
  async function carousel() {
    const Carousel = (await import(path)).default
    const wrapper = mount(Carousel, { props: { list }, attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  it('slides every 5 s without a loop of animation frames', async () => {
    const wrapper = await carousel()
    expect(shown(wrapper)).toBe(0)
    frames = 0
    await vi.advanceTimersByTimeAsync(AUTOPLAY_MS)
    expect(shown(wrapper)).toBe(1)
    await vi.advanceTimersByTimeAsync(AUTOPLAY_MS)
    expect(shown(wrapper)).toBe(2)
    // 600 frames passed; the slides' own moves may ask for a few.
    expect(frames).toBeLessThan(20)
    wrapper.unmount()
  })

  // A screen reader would read every slide as it comes: a live region is
  // for changes the user asked for, not for a carousel turning by itself.
  it('does not announce the slides it turns to', async () => {
    const wrapper = await carousel()
    expect(wrapper.find('.swiper-wrapper').attributes('aria-live')).toBe('off')
    wrapper.unmount()
  })

  it('stands still under the pointer and while the page is hidden', async () => {
    const wrapper = await carousel()
    const el = wrapper.find(area).element
    el.dispatchEvent(new MouseEvent('mouseenter'))
    await vi.advanceTimersByTimeAsync(AUTOPLAY_MS * 3)
    expect(shown(wrapper)).toBe(0)
    el.dispatchEvent(new MouseEvent('mouseleave'))
    setDocumentHidden(true)
    await vi.advanceTimersByTimeAsync(AUTOPLAY_MS * 3)
    expect(shown(wrapper)).toBe(0)
    setDocumentHidden(false)
    await vi.advanceTimersByTimeAsync(AUTOPLAY_MS)
    expect(shown(wrapper)).toBe(1)
    wrapper.unmount()
  })
})
