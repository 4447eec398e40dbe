// The mark of a component's first paint, for the start-up benchmark and the
// shell (which loads the hidden windows' pages after the store's).
//
// The engine's own "first-contentful-paint" entry gives the moment of the
// first paint with text or pictures; when the caller's mount precedes it
// (the store page paints nothing contentful before its frame), that paint is
// the caller's, and the mark takes its time. Otherwise, and where paint
// timing is missing, the mark falls in the first task after the next
// animation frame, which runs after that frame's paint, but also after every
// task queued meanwhile (replies that render a whole page, say), so it may
// come late. With `paintedFromStart` the caller's markup stood in the page
// from its first paint on (the frame's shell, scripts/frame_shell.js), so
// that paint is the caller's whenever it came. Resolves once the mark has
// been made.
export function markFirstPaint(
  name,
  {
    perf = globalThis.performance,
    Observer = globalThis.PerformanceObserver,
    nextFrame = (fn) => globalThis.requestAnimationFrame(fn),
    later = (fn) => globalThis.setTimeout(fn),
    paintedFromStart = false,
  } = {},
) {
  return new Promise((marked) => {
    const mountedAt = perf.now()
    const mark = (options) => {
      perf.mark(name, options)
      marked()
    }
    const afterNextFrame = () => nextFrame(() => later(() => mark()))
    if (typeof Observer !== 'function' || !(Observer.supportedEntryTypes ?? []).includes('paint')) {
      afterNextFrame()
      return
    }
    const observer = new Observer((list) => {
      const paint = list.getEntries().find((entry) => entry.name === 'first-contentful-paint')
      if (!paint) return
      observer.disconnect()
      if (paintedFromStart || paint.startTime >= mountedAt) mark({ startTime: paint.startTime })
      else afterNextFrame()
    })
    observer.observe({ type: 'paint', buffered: true })
  })
}
