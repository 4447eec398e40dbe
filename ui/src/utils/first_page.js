// The first page of a window load renders after the frame has painted.
//
// The router loads every lazily loaded component of a route before it
// renders any of them, so the frame around the pages would wait for its
// first page: for that page's modules (the slider library among them, the
// largest of all), for its first render, and, when cached replies arrive
// meanwhile, for the whole page filled with them. Instead, a page asked for
// while the frame has not painted yet resolves at once to a stand-in; the
// frame renders with an empty content area and paints, and the stand-in
// then loads the page and renders it in a following frame. Every later
// navigation loads its page as usual (the router waits for it, so the
// previous page stays until the next can show).
//
// The stand-in is an async component: it passes the page's attributes and
// listeners on and hands a template ref to the page itself, so the frame
// reaches the page's `LoadMore` and hears its `LoadingUpdate` as before.
import { defineAsyncComponent } from 'vue'

// Should the frame's paint never be reported (a window never shown), the
// page comes after this long all the same.
export const FIRST_PAGE_BOUND_MS = 1000

export function createPaintGate({
  setTimer = (fn, ms) => globalThis.setTimeout(fn, ms),
  boundMs = FIRST_PAGE_BOUND_MS,
} = {}) {
  let open = false
  let bounded = false
  let release
  const opened = new Promise((resolve) => (release = resolve))
  const openGate = () => {
    open = true
    release()
  }
  return {
    isOpen: () => open,
    open: openGate,
    // Resolves once the frame has painted, or after the bound from the
    // first call.
    wait() {
      if (!open && !bounded) {
        bounded = true
        setTimer(openGate, boundMs)
      }
      return opened
    },
  }
}

export const framePaint = createPaintGate()

// The route component for a page of the frame: `load` is the page's module
// loader (() => import(...)).
export function pageAfterFramePaint(load, gate = framePaint) {
  return () => {
    if (gate.isOpen()) return load()
    return Promise.resolve(
      defineAsyncComponent(() =>
        gate
          .wait()
          .then(load)
          .then((module) => module.default ?? module),
      ),
    )
  }
}
