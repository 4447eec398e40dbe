// Whether an element is in or near the window's view, for work whose result
// shows only there. One observer serves every element. An element counts as
// in view until the observer first says otherwise, so nothing waits for it,
// and the view reaches half a window beyond each edge, so an element that
// scrolls in is up to date before it shows. Without IntersectionObserver
// every element stays in view.
const MARGIN = '50%'

const observers = new Map() // observer class -> { observer, listeners }

function shared(Observer) {
  let entry = observers.get(Observer)
  if (!entry) {
    const listeners = new Map()
    const observer = new Observer(
      (changes) => {
        for (const change of changes) listeners.get(change.target)?.(change.isIntersecting)
      },
      { rootMargin: MARGIN },
    )
    entry = { observer, listeners }
    observers.set(Observer, entry)
  }
  return entry
}

// Calls `onChange(inView)` as the element comes into or leaves the view;
// returns the function that stops it.
export function watchInView(element, onChange, { Observer = globalThis.IntersectionObserver } = {}) {
  if (typeof Observer !== 'function' || !element) return () => {}
  const { observer, listeners } = shared(Observer)
  listeners.set(element, onChange)
  observer.observe(element)
  return () => {
    observer.unobserve(element)
    listeners.delete(element)
  }
}
