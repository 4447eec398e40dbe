// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { NEXT_MS, REWIND_MS, SLIDE_MS } from '../src/components/showcase/showcase_timers.js'
import { fakeObserver } from './fake_observer.js'

vi.mock('../src/utils/dominant_color.js', () => ({ getDominantColor: vi.fn(async () => '#203040') }))
vi.mock('../src/utils/detail_click.js', () => ({ DetailClick: vi.fn() }))

const covers = (n) => ({ cover: Array.from({ length: n }, (_, i) => ({ snapshot_url: `http://c/${i}.png` })) })

async function item(props) {
  const SwiperItem = (await import('../src/components/showcase/SwiperItem.vue')).default
  const wrapper = mount(SwiperItem, { props: { app_id: 7, ...props }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const current = (wrapper) => wrapper.findAll('.swiper-item-thumb').findIndex((t) => t.classes('current'))

beforeEach(() => {
  vi.stubGlobal('IntersectionObserver', fakeObserver().Observer)
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('showcase item', () => {
  it("reads its covers' colours only once it first comes near the view", async () => {
    const { getDominantColor } = await import('../src/utils/dominant_color.js')
    getDominantColor.mockClear()
    const { Observer, reach } = fakeObserver({ near: false })
    vi.stubGlobal('IntersectionObserver', Observer)
    const wrapper = await item({ snapshots: covers(3) })
    expect(getDominantColor).not.toHaveBeenCalled()
    expect(wrapper.findAll('.slide-mask.shown')).toHaveLength(0)
    reach()
    await flushPromises()
    expect(getDominantColor.mock.calls.map(([url]) => url)).toEqual([
      'http://c/0.png',
      'http://c/1.png',
      'http://c/2.png',
    ])
    expect(wrapper.findAll('.slide-mask.shown')).toHaveLength(1)
    wrapper.unmount()
  })

  it('shows at most five covers, each with a thumbnail and its own mask', async () => {
    const wrapper = await item({ snapshots: covers(7), autoplay: true })
    expect(wrapper.findAll('.swiper .swiper-item-slide')).toHaveLength(5)
    expect(wrapper.findAll('.swiper-item-thumb')).toHaveLength(5)
    expect(wrapper.findAll('.slide-mask.shown')).toHaveLength(5)
    expect(current(wrapper)).toBe(0)
    wrapper.unmount()
  })

  it('makes its slider when it is first active and keeps it; until then shows its first cover', async () => {
    const wrapper = await item({ snapshots: covers(7) })
    expect(wrapper.find('.swiper').exists()).toBe(false)
    const still = wrapper.findAll('.swiper-item-slide')
    expect(still).toHaveLength(1)
    expect(still[0].find('.slide-picture').attributes('style')).toContain('http://c/0.png')
    expect(still[0].find('.slide-mask').classes()).toContain('shown')
    expect(wrapper.findAll('.swiper-item-thumb')).toHaveLength(5)
    await vi.advanceTimersByTimeAsync(SLIDE_MS * 4)
    expect(wrapper.emitted('next')).toBeUndefined()
    const face = (slide) => slide.element.innerHTML.replace(/<!--.*?-->/g, '')
    const stillFace = face(still[0])
    await wrapper.setProps({ autoplay: true })
    await flushPromises()
    const slides = wrapper.findAll('.swiper .swiper-item-slide')
    expect(slides).toHaveLength(5)
    // The slider's first cover draws as the still did.
    expect(face(slides[0])).toBe(stillFace)
    await vi.advanceTimersByTimeAsync(SLIDE_MS)
    expect(current(wrapper)).toBe(1)
    await wrapper.setProps({ autoplay: false })
    expect(wrapper.findAll('.swiper .swiper-item-slide')).toHaveLength(5)
    await vi.advanceTimersByTimeAsync(SLIDE_MS * 4)
    expect(current(wrapper)).toBe(1)
    expect(wrapper.emitted('next')).toBeUndefined()
    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('with autoplay walks its covers, then asks for the next app and rewinds', async () => {
    const wrapper = await item({ snapshots: covers(3), autoplay: true })
    await vi.advanceTimersByTimeAsync(SLIDE_MS)
    expect(current(wrapper)).toBe(1)
    await vi.advanceTimersByTimeAsync(SLIDE_MS)
    expect(current(wrapper)).toBe(2)
    expect(wrapper.emitted('next')).toBeUndefined()
    await vi.advanceTimersByTimeAsync(NEXT_MS)
    expect(wrapper.emitted('next')).toHaveLength(1)
    await wrapper.setProps({ autoplay: false })
    await vi.advanceTimersByTimeAsync(REWIND_MS)
    expect(current(wrapper)).toBe(0)
    await vi.advanceTimersByTimeAsync(SLIDE_MS * 4)
    expect(wrapper.emitted('next')).toHaveLength(1)
    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('the pointer over the item holds it; a thumbnail click slides to its cover', async () => {
    const wrapper = await item({ snapshots: covers(3), autoplay: true })
    await wrapper.trigger('mouseenter')
    await vi.advanceTimersByTimeAsync(SLIDE_MS * 3)
    expect(current(wrapper)).toBe(0)
    await wrapper.findAll('.swiper-item-thumb')[2].trigger('click')
    await vi.advanceTimersByTimeAsync(1000)
    expect(current(wrapper)).toBe(2)
    expect(wrapper.emitted('next')).toBeUndefined()
    wrapper.unmount()
  })
})
