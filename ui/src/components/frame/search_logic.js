// The search box's rules that do not need the page: which suggestion reply
// may show (only the latest request's), when the keyword is cleared after
// the detail pages, and where a search goes.
import { createLatestRequest } from '../../utils/latest_request.js'

export const PLACEHOLDER_INTERVAL_MS = 5000
export const BLUR_DELAY_MS = 150
export const DRAG_CLOSE_INTERVAL_MS = 100

// Every change of keyword sends a request under a new number; a reply is
// applied only while its number is still the latest. A failure empties the
// list (the back end answers an error when there is nothing to suggest).
export function createSuggestions(fetch, apply) {
  const requests = createLatestRequest()
  return {
    async ask(keyword) {
      const ticket = requests.begin()
      let list
      try {
        const reply = await fetch({ keyword, size: 5, page: 1 })
        list = Array.isArray(reply) ? reply : []
      } catch {
        list = []
      }
      if (requests.isLatest(ticket)) apply(list)
    },
  }
}

// Leaving the detail pages (except into search) or the search page (except
// into a detail page) clears a keyword that a detail page left behind.
export function leavesSearchFlow(from, to) {
  return (from === 'detail' && to !== 'search') || (from === 'search' && to !== 'detail')
}

export function resetKeywordIfNeeded(from, to, storage, clear) {
  if (!leavesSearchFlow(from, to)) return false
  if (storage?.getItem('fromDetail') !== 'true') return false
  clear()
  storage.removeItem('fromDetail')
  return true
}

export function searchLocation(keyword) {
  return { name: 'search', params: { name: keyword }, query: { back: 'true' } }
}

// A mouse-down in the right third of the box falls on the search icon's side.
export const ICON_SIDE_FRACTION = 0.67

export function onIconSide(offsetX, width) {
  return offsetX > width * ICON_SIDE_FRACTION
}

// Calls `run` at most once per `interval` ms.
export function throttle(run, interval, now = Date.now) {
  let last = -Infinity
  return (...args) => {
    const t = now()
    if (t - last < interval) return
    last = t
    run(...args)
  }
}

export const RANK_COLOURS = ['#ff1e1e', '#ff6d1e', '#ff6d1e']
export const rankColour = (index) => RANK_COLOURS[index] ?? 'var(--grey-600)'
