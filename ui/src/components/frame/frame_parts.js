// Parts of the frame that its first paint does not show: the download list
// (rendered only while its popover is open), the suggestion rows with their
// download buttons (only once a keyword has suggestions) and the loading
// overlay (only for the detail page). Each loads on first use; `warmFrameParts`
// loads them all ahead of need once the start-up has settled, so a first use
// waits for nothing.
import { vLoading } from '../../utils/lazy_loading.js'

export const loadDownloadList = () => import('./DownloadList.vue')
export const loadSuggestionRow = () => import('./SearchSuggestionRow.vue')

// After the frame's paint, time for the first page to load and render first.
export const WARM_UP_DELAY_MS = 1000

export function warmFrameParts() {
  return Promise.all([loadDownloadList(), loadSuggestionRow(), vLoading.warm()])
}
