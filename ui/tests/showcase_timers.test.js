import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { NEXT_MS, REWIND_MS, SLIDE_MS, createShowcaseTimers } from '../src/components/showcase/showcase_timers.js'

// A slider of `count` slides that reports reaching its end like swiper does.
function fakeSlider(count, onEnd) {
  const slider = {
    index: 0,
    get isEnd() {
      return slider.index === count - 1
    },
    slideNext() {
      if (slider.index < count - 1) {
        slider.index++
        if (slider.isEnd) onEnd()
      }
    },
    slideTo(i) {
      slider.index = i
    },
  }
  return slider
}

function item(count, { autoplay = true } = {}) {
  const emitNext = vi.fn()
  const t = createShowcaseTimers({ emitNext })
  const slider = fakeSlider(count, () => t.reachEnd())
  t.setAutoplay(autoplay)
  t.attach(slider)
  return { t, slider, emitNext }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('showcase item timers', () => {
  it('slides every 5 s, waits 5 s on the last cover, asks for the next app and rewinds 1 s later', () => {
    const { slider, emitNext, t } = item(3)
    vi.advanceTimersByTime(SLIDE_MS)
    expect(slider.index).toBe(1)
    vi.advanceTimersByTime(SLIDE_MS)
    expect(slider.index).toBe(2)
    expect(t.running()).toMatchObject({ slide: false, next: true })
    vi.advanceTimersByTime(NEXT_MS - 1)
    expect(emitNext).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(emitNext).toHaveBeenCalledTimes(1)
    t.setAutoplay(false)
    vi.advanceTimersByTime(REWIND_MS - 1)
    expect(slider.index).toBe(2)
    vi.advanceTimersByTime(1)
    expect(slider.index).toBe(0)
    vi.advanceTimersByTime(SLIDE_MS * 5)
    expect(slider.index).toBe(0)
    expect(emitNext).toHaveBeenCalledTimes(1)
  })

  it('no autoplay: nothing moves', () => {
    const { slider, emitNext } = item(3, { autoplay: false })
    vi.advanceTimersByTime(SLIDE_MS * 10)
    expect(slider.index).toBe(0)
    expect(emitNext).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('switching autoplay off while the next timer runs emits nothing', () => {
    const { t, emitNext } = item(2)
    vi.advanceTimersByTime(SLIDE_MS)
    expect(t.running().next).toBe(true)
    t.setAutoplay(false)
    vi.advanceTimersByTime(NEXT_MS * 3)
    expect(emitNext).not.toHaveBeenCalled()
  })

  it('hovering pauses both timers; leaving on the last cover starts the next timer afresh', () => {
    const { t, slider, emitNext } = item(2)
    vi.advanceTimersByTime(SLIDE_MS + 3000)
    t.pointerEnter()
    vi.advanceTimersByTime(NEXT_MS * 3)
    expect(emitNext).not.toHaveBeenCalled()
    t.pointerLeave()
    vi.advanceTimersByTime(NEXT_MS - 1)
    expect(emitNext).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(emitNext).toHaveBeenCalledTimes(1)
    expect(slider.index).toBe(1)
  })

  it('leaving before the last cover restarts the slide timer with a full period', () => {
    const { t, slider } = item(3)
    vi.advanceTimersByTime(4000)
    t.pointerEnter()
    t.pointerLeave()
    vi.advanceTimersByTime(SLIDE_MS - 1)
    expect(slider.index).toBe(0)
    vi.advanceTimersByTime(1)
    expect(slider.index).toBe(1)
  })

  it('reaching the last cover by hand while hovered starts no next timer', () => {
    const { t, slider } = item(3)
    t.pointerEnter()
    slider.slideNext()
    slider.slideNext()
    expect(t.running()).toEqual({ slide: false, next: false, rewind: false })
  })

  it('an item that is not active stays still when the pointer leaves it', () => {
    const { t, emitNext } = item(2, { autoplay: false })
    t.pointerEnter()
    t.pointerLeave()
    vi.advanceTimersByTime(SLIDE_MS * 4)
    expect(emitNext).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('becoming active again starts from the first cover', () => {
    const { t, slider, emitNext } = item(2)
    vi.advanceTimersByTime(SLIDE_MS + NEXT_MS)
    t.setAutoplay(false)
    vi.advanceTimersByTime(REWIND_MS)
    t.setAutoplay(true)
    vi.advanceTimersByTime(SLIDE_MS)
    expect(slider.index).toBe(1)
    vi.advanceTimersByTime(NEXT_MS)
    expect(emitNext).toHaveBeenCalledTimes(2)
  })

  it('an item that stays active (a showcase of one app) goes round again after its rewind', () => {
    const { slider, emitNext } = item(2)
    vi.advanceTimersByTime(SLIDE_MS + NEXT_MS + REWIND_MS)
    expect(slider.index).toBe(0)
    vi.advanceTimersByTime(SLIDE_MS + NEXT_MS)
    expect(emitNext).toHaveBeenCalledTimes(2)
  })

  it('one cover: the item waits 5 s, then hands over', () => {
    const { emitNext } = item(1)
    vi.advanceTimersByTime(NEXT_MS)
    expect(emitNext).toHaveBeenCalledTimes(1)
  })

  it('autoplay set before the slider exists is applied when it is attached', () => {
    const emitNext = vi.fn()
    const t = createShowcaseTimers({ emitNext })
    t.setAutoplay(true)
    expect(vi.getTimerCount()).toBe(0)
    t.attach(fakeSlider(3, () => t.reachEnd()))
    expect(t.running().slide).toBe(true)
  })

  it('stop ends every timer, the pending rewind included', () => {
    const { t } = item(2)
    vi.advanceTimersByTime(SLIDE_MS + NEXT_MS)
    expect(t.running().rewind).toBe(true)
    t.stop()
    expect(vi.getTimerCount()).toBe(0)
  })
})
