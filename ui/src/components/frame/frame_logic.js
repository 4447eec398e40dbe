// Rules of the frame that do not need the page.

export const MENU = [
  { name: '推荐必装', router: 'recommend', icon: '\uE001', iconActive: '\uE002' },
  { name: '游戏娱乐', router: 'game', icon: '\uE003', iconActive: '\uE004' },
  { name: 'AI专区', router: 'ai', icon: '\uE00B', iconActive: '\uE00C' },
  { name: '视频影音', router: 'media', icon: '\uE005', iconActive: '\uE006' },
  { name: '办公效率', router: 'office', icon: '\uE007', iconActive: '\uE008' },
  { name: '全部分类', router: 'all-category', icon: '\uE009', iconActive: '\uE00A' },
  { name: '软件更新', router: 'update', icon: '\uE00D', iconActive: '\uE00E' },
  { name: '强力卸载', router: 'uninstall', icon: '\uE00F', iconActive: '\uE010' },
]

// The update badge: the count, "..." above 9, hidden at 0.
export function badgeText(count) {
  if (!(count > 0)) return ''
  return count > 9 ? '...' : String(count)
}

// Tells a back navigation from the history position the router keeps in
// the history state; the page scrolls to the top unless the user went back
// to a route of the same name (then the browser's place is kept).
export function createPositionTracker() {
  let lastSeen = 0
  return function seen(position, toName, fromName) {
    const p = Number.isFinite(position) ? position : 0
    const back = p < lastSeen
    lastSeen = p
    return { back, scrollTop: !(back && toName === fromName) }
  }
}

// Whether the pointer is over an area (the download icon with its popover).
// mouseleave alone is not enough: when the row under the pointer is removed
// (a deleted download), the browser loses track of the area and never sends
// it. While the area counts as hovered, every pointer move or press on the
// document is checked against it instead, so the popover cannot stay open
// over the page and swallow its clicks.
export function createHoverWatch({ contains, set, doc = document }) {
  let hovered = false
  const check = (event) => {
    if (!contains(event.target)) leave()
  }
  function leave() {
    if (!hovered) return
    hovered = false
    doc.removeEventListener('mousemove', check, true)
    doc.removeEventListener('mousedown', check, true)
    set(false)
  }
  function enter() {
    if (hovered) return
    hovered = true
    doc.addEventListener('mousemove', check, true)
    doc.addEventListener('mousedown', check, true)
    set(true)
  }
  return { enter, leave }
}
