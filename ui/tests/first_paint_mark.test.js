import { describe, expect, it } from 'vitest'

import { markFirstPaint } from '../src/utils/first_paint_mark.js'

// A performance object whose clock reads `now`, a paint observer that is
// handed `paints` as soon as it observes, and frame and task queues run by hand.
function setting({ now = 100, paints = null } = {}) {
  const marks = []
  const queue = []
  const perf = { now: () => now, mark: (name, options) => marks.push([name, options?.startTime ?? 'now']) }
  let Observer
  if (paints) {
    Observer = class {
      static supportedEntryTypes = ['mark', 'paint']
      constructor(callback) {
        this.callback = callback
      }
      observe() {
        this.callback({ getEntries: () => paints })
      }
      disconnect() {}
    }
  }
  const deps = { perf, Observer, nextFrame: (fn) => queue.push(fn), later: (fn) => queue.push(fn) }
  const drain = () => {
    while (queue.length) queue.shift()()
  }
  return { marks, deps, drain }
}

describe('markFirstPaint', () => {
  it.each([
    ['without paint timing: after the next frame', null, [['frame-first-paint', 'now']]],
    [
      'at the first contentful paint after the mount',
      [{ name: 'first-contentful-paint', startTime: 180 }],
      [['frame-first-paint', 180]],
    ],
    [
      'after the next frame when the contentful paint came before the mount',
      [{ name: 'first-contentful-paint', startTime: 40 }],
      [['frame-first-paint', 'now']],
    ],
    [
      'at the contentful paint before the mount when the markup stood from the start',
      [{ name: 'first-contentful-paint', startTime: 40 }],
      [['frame-first-paint', 40]],
      true,
    ],
    [
      'without paint timing after the next frame, even with the markup from the start',
      null,
      [['frame-first-paint', 'now']],
      true,
    ],
  ])('marks %s, and resolves once marked', async (_, paints, expected, paintedFromStart = false) => {
    const { marks, deps, drain } = setting({ paints })
    const marked = markFirstPaint('frame-first-paint', { ...deps, paintedFromStart })
    drain()
    await marked
    expect(marks).toEqual(expected)
  })

  it('waits for the contentful paint when the observer sees other paints first', async () => {
    const { marks, deps, drain } = setting({ paints: [{ name: 'first-paint', startTime: 150 }] })
    let resolved = false
    markFirstPaint('frame-first-paint', deps).then(() => (resolved = true))
    drain()
    await Promise.resolve()
    expect(marks).toEqual([])
    expect(resolved).toBe(false)
  })
})
