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
