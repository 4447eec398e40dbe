import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import {
  ADVANCE_MS,
  STEP_MS,
  cardStyle,
  createStackedCarousel,
  placement,
} from '../src/components/showcase/stacked_carousel.js'

const S = 0.437

describe('placement table', () => {
  it.each([
    // n, active, expected per position [scale, shift, z]
    [1, 0, [[1, 0, 1]]],
    [
      5,
      0,
      [
        [1, 0, 5],
        [0.9, S, 4],
        [0.8, S, 3],
        [0.8, -S, 3],
        [0.9, -S, 4],
      ],
    ],
    [
      5,
      3,
      [
        [0.8, S, 3],
        [0.8, -S, 3],
        [0.9, -S, 4],
        [1, 0, 5],
        [0.9, S, 4],
      ],
    ],
    // Six cards: the one opposite the active card (d = 3) is not visible.
    [
      6,
      0,
      [
        [1, 0, 6],
        [0.9, S, 5],
        [0.8, S, 4],
        [0, 0, 3],
        [0.8, -S, 4],
        [0.9, -S, 5],
      ],
    ],
    [
      6,
      4,
      [
        [0.8, S, 4],
        [0, 0, 3],
        [0.8, -S, 4],
        [0.9, -S, 5],
        [1, 0, 6],
        [0.9, S, 5],
      ],
    ],
  ])('%i cards, active %i', (n, active, expected) => {
    const got = Array.from({ length: n }, (_, i) => {
      const p = placement(i, active, n)
      return [p.scale, p.shift, p.z]
    })
    expect(got).toEqual(expected)
  })

  it('scales first, then shifts by a fraction of the card width', () => {
    expect(cardStyle(1, 0, 5)).toEqual({ transform: 'scale(0.9) translateX(43.7%)', zIndex: 4 })
    expect(cardStyle(0, 0, 1)).toEqual({ transform: 'scale(1) translateX(0%)', zIndex: 1 })
  })
})

describe('carousel timers', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function carousel(n) {
    const box = { n }
    const c = createStackedCarousel(() => box.n)
    return { c, box }
  }

  it('advances every 5 s and wraps; an empty list ticks without change', () => {
    const { c, box } = carousel(0)
    c.start()
    vi.advanceTimersByTime(ADVANCE_MS)
    expect(c.state.active).toBe(0)
    box.n = 3
    vi.advanceTimersByTime(ADVANCE_MS * 3)
    expect(c.state.active).toBe(0)
    vi.advanceTimersByTime(ADVANCE_MS)
    expect(c.state.active).toBe(1)
  })

  it('one card never moves', () => {
    const { c } = carousel(1)
    c.start()
    vi.advanceTimersByTime(ADVANCE_MS * 4)
    expect(c.state.active).toBe(0)
  })

  it('pauses under the pointer and restarts with a full period', () => {
    const { c } = carousel(5)
    c.start()
    vi.advanceTimersByTime(4000)
    c.pointerEnter()
    vi.advanceTimersByTime(ADVANCE_MS * 2)
    expect(c.state.active).toBe(0)
    c.pointerLeave()
    vi.advanceTimersByTime(4999)
    expect(c.state.active).toBe(0)
    vi.advanceTimersByTime(1)
    expect(c.state.active).toBe(1)
  })

  it('a bar three before the active one: one step at once, two more at 0.5 s and 1 s', () => {
    const { c } = carousel(6)
    c.state.active = 4
    c.stepTowards(1)
    expect(c.state.active).toBe(3)
    vi.advanceTimersByTime(STEP_MS)
    expect(c.state.active).toBe(2)
    vi.advanceTimersByTime(STEP_MS)
    expect(c.state.active).toBe(1)
    expect(c.running().stepping).toBe(false)
    vi.advanceTimersByTime(STEP_MS * 4)
    expect(c.state.active).toBe(1)
  })

  it('steps upwards without wrapping', () => {
    const { c } = carousel(6)
    c.state.active = 0
    c.stepTowards(5)
    vi.advanceTimersByTime(STEP_MS * 4)
    expect(c.state.active).toBe(5)
  })

  it('a new click restarts the stepping from the current index', () => {
    const { c } = carousel(6)
    c.stepTowards(5)
    vi.advanceTimersByTime(STEP_MS)
    expect(c.state.active).toBe(2)
    c.stepTowards(0)
    expect(c.state.active).toBe(1)
    vi.advanceTimersByTime(STEP_MS)
    expect(c.state.active).toBe(0)
    vi.advanceTimersByTime(STEP_MS * 4)
    expect(c.state.active).toBe(0)
  })

  it('the bar of the active card does nothing', () => {
    const { c } = carousel(6)
    c.stepTowards(0)
    expect(c.running().stepping).toBe(false)
  })

  it('a card click during the stepping cancels it and activates that card', () => {
    const { c } = carousel(6)
    c.stepTowards(5)
    expect(c.clickCard(4)).toBe(false)
    expect(c.state.active).toBe(4)
    vi.advanceTimersByTime(STEP_MS * 4)
    expect(c.state.active).toBe(4)
    expect(c.clickCard(4)).toBe(true)
  })

  it('stop ends every timer', () => {
    const { c } = carousel(6)
    c.start()
    c.stepTowards(5)
    c.stop()
    expect(c.running()).toEqual({ advance: false, stepping: false })
    expect(vi.getTimerCount()).toBe(0)
  })
})
