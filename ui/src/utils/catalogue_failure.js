// Telling a failed catalogue answer from an empty one. The back end answers
// "没有数据" when the catalogue has nothing to list (an empty search, an empty
// component); every other error text (no connection, a bad gateway, a reply
// that does not parse, a code other than 0) means the catalogue could not
// be asked, and a page must not show that as "nothing here".
//
// A page's failures are kept by load (a section's code, "results",
// "record"): a load that succeeds again, or answers "没有数据", takes its
// entry out. The frame gives each page visit a tracker of its own
// (CatalogueFailureScope), which shows the failure notice above the page
// unless the page places it itself, and whose `retry` opens the page afresh.
import { inject, reactive } from 'vue'

export const NO_DATA = '没有数据'

export const PAGE_FAILURES = Symbol('page catalogue failures')

export function errorText(error) {
  return String(error?.message ?? error ?? '')
}

export function isCatalogueFailure(error) {
  return errorText(error) !== NO_DATA
}

export function createLoadFailures({ retry = () => {} } = {}) {
  const failed = reactive(new Set())
  const tracker = reactive({
    shownByPage: false,
    get failed() {
      return failed.size > 0
    },
    has: (key) => failed.has(key),
    // The outcome of one load: its error (a failure unless "没有数据"), or
    // nothing when it succeeded.
    note(key, error = null) {
      if (error !== null && isCatalogueFailure(error)) failed.add(key)
      else failed.delete(key)
    },
    retry,
  })
  return tracker
}

// The tracker of the page being set up; a page outside the frame (a test)
// gets one of its own. `shownByPage`: the page places the notice itself.
export function usePageFailures({ shownByPage = false } = {}) {
  const tracker = inject(PAGE_FAILURES, null) ?? createLoadFailures()
  if (shownByPage) tracker.shownByPage = true
  return tracker
}
