// An IntersectionObserver stand-in for the tests. Every element it is given
// is reported near the view at once (in a microtask), as in a window tall
// enough for the whole page; with `near: false` only when `reach()` is
// called, which reports every element still watched.
export function fakeObserver({ near = true } = {}) {
  const watched = new Map()
  class Observer {
    constructor(callback) {
      this.callback = callback
    }
    observe(target) {
      watched.set(target, this)
      if (near) queueMicrotask(() => this.callback([{ target, isIntersecting: true }]))
    }
    unobserve(target) {
      watched.delete(target)
    }
  }
  const reach = () => {
    for (const [target, observer] of [...watched]) observer.callback([{ target, isIntersecting: true }])
  }
  return { Observer, reach }
}
