// Opens an app's detail page. The mark "fromDetail" tells the search box to
// clear its keyword when the user leaves the detail pages; the query `back`
// makes the frame show its back button. Detail to detail replaces the entry,
// so the back button returns to the page before the first detail page.
import router from '../router.js'
import { scrollToTop } from './scroll_top.js'

export const DETAIL_SCROLL_DELAY_MS = 100

export function DetailClick(params, { to = router, storage = globalThis.sessionStorage } = {}) {
  storage?.setItem('fromDetail', 'true')
  const location = { name: 'detail', params, query: { back: 'true' } }
  const navigation = to.currentRoute.value.name === 'detail' ? to.replace(location) : to.push(location)
  setTimeout(() => scrollToTop(), DETAIL_SCROLL_DELAY_MS)
  return navigation
}
