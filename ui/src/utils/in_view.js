// Whether an element is in or near the view, for work whose result shows
// only there. An element counts as in view until the observer first
// says otherwise, so nothing waits for it, and the view reaches half a
// scroll box beyond each edge, so an element that scrolls in is up to date
// before it shows. Without IntersectionObserver every element stays in view.
//
// `useReached` is for work that is done once and then kept (a part made,
// a picture read): it waits for the observer's first word instead, so
// nothing is done for an element that starts, and stays, far out of the view.
//
// The margin has to be the scroll box's own: measured against the window, a
// margin reaches nowhere, since the content area (or a page's own scroll
// root, class "template") clips what lies beyond its edges first. So one
// observer serves every element of one scroll box, and the window's for
// elements outside them (the header's search suggestions).
import { onBeforeUnmount, onMounted, ref } from 'vue'

const MARGIN = '50%'
const SCROLL_ROOTS = '.template, .content'

const observers = new Map() // observer class -> { window: entry, boxes: WeakMap(scroll box -> entry) }

function makeEntry(Observer, root) {
  const listeners = new Map()
  const observer = new Observer(
    (changes) => {
      for (const change of changes) listeners.get(change.target)?.(change.isIntersecting)
    },
    { root, rootMargin: MARGIN },
  )
  return { observer, listeners }
}

function shared(Observer, root) {
  let byRoot = observers.get(Observer)
  if (!byRoot) {
    byRoot = { window: null, boxes: new WeakMap() }
    observers.set(Observer, byRoot)
  }
  if (!root) return (byRoot.window ??= makeEntry(Observer, null))
  let entry = byRoot.boxes.get(root)
  if (!entry) {
    entry = makeEntry(Observer, root)
    byRoot.boxes.set(root, entry)
  }
  return entry
}

function scrollRootOf(element) {
  return element.parentElement?.closest(SCROLL_ROOTS) ?? null
}

// Calls `onChange(inView)` as the element comes into or leaves the view;
// returns the function that stops it.
export function watchInView(element, onChange, { Observer = globalThis.IntersectionObserver } = {}) {
  if (typeof Observer !== 'function' || !element) return () => {}
  const { observer, listeners } = shared(Observer, scrollRootOf(element))
  listeners.set(element, onChange)
  observer.observe(element)
  return () => {
    observer.unobserve(element)
    listeners.delete(element)
  }
}

// A component's `inView` ref for the element held by `elementRef`, watched
// from mount to unmount.
export function useInView(elementRef) {
  const inView = ref(true)
  let stop = () => {}
  onMounted(() => {
    stop = watchInView(elementRef.value, (visible) => (inView.value = visible))
  })
  onBeforeUnmount(() => stop())
  return inView
}

// A component's `reached` ref: false until the element held by `elementRef`
// first comes into or near the view, then true for good. Without
// IntersectionObserver it is true from the start.
export function useReached(elementRef, { Observer = globalThis.IntersectionObserver } = {}) {
  const reached = ref(typeof Observer !== 'function')
  let stop = () => {}
  onMounted(() => {
    if (reached.value) return
    stop = watchInView(
      elementRef.value,
      (visible) => {
        if (!visible) return
        reached.value = true
        stop()
      },
      { Observer },
    )
  })
  onBeforeUnmount(() => stop())
  return reached
}
