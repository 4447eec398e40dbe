// One paged list of catalogue entries, shared by the category, more and
// search pages. A list is started (Init) with its query field and asks for
// one page at a time (LoadMore) as the frame or the page scrolls near its end.
//
// Every Init starts a new generation. A reply carries the generation it was
// asked under; a reply of an older generation (the user picked another
// category or typed a new keyword meanwhile) is dropped whole: it is not
// stored, does not advance the page number and leaves the loading flag to the
// request of the current generation.
//
// One answer shows at most ten times the page size asked (answer_bound.js).
//
// Paging ends at the first failed, empty or short page, so scrolling at the
// bottom of a finished list sends nothing more. The first page's outcome is
// noted with the page's failures (under "list"), so a first page that the
// catalogue could not answer is not shown as an empty one.
import { reactive } from 'vue'

import { shownEntries } from '../../utils/answer_bound.js'
import { createLatestRequest } from '../../utils/latest_request.js'

export const PAGE_SIZE = Object.freeze({ category: 24, more: 10, search: 10, guess: 12 })

// request({size, page, query}) -> Promise of the raw reply; entriesOf(reply)
// -> the entries of that reply. onFirstPage(reply) and onFirstFailure(error)
// see the first page of each generation (headings, totals); `failures` (a
// page's tracker, catalogue_failure.js) hears of it too.
export function createPagedList({
  request,
  size,
  query = null,
  entriesOf = (reply) => reply,
  clearOnFailure = true,
  onFirstPage = () => {},
  onFirstFailure = () => {},
  failures = null,
}) {
  const generations = createLatestRequest()
  let firstPageArrived = false

  const list = reactive({
    param: { size, page: 1, query },
    loading: false,
    end: false,
    list: [],

    get entries() {
      return list.list.flat()
    },

    async Init(nextQuery = list.param.query) {
      const mine = generations.begin()
      firstPageArrived = false
      list.param = { size, page: 1, query: nextQuery }
      list.end = false
      list.loading = true
      try {
        const reply = await request({ ...list.param })
        if (!generations.isLatest(mine)) return
        const entries = shownEntries(entriesOf(reply), size)
        list.list = [entries]
        firstPageArrived = true
        if (entries.length < size) list.end = true
        failures?.note('list')
        onFirstPage(reply)
      } catch (error) {
        if (!generations.isLatest(mine)) return
        list.end = true
        if (clearOnFailure) list.list = []
        failures?.note('list', error)
        onFirstFailure(error)
      } finally {
        if (generations.isLatest(mine)) list.loading = false
      }
    },

    async LoadMore() {
      if (list.loading || list.end || !firstPageArrived) return
      const mine = generations.current()
      const page = list.param.page + 1
      list.loading = true
      try {
        const reply = await request({ ...list.param, page })
        if (!generations.isLatest(mine)) return
        const entries = shownEntries(entriesOf(reply), size)
        list.list[list.param.page] = entries
        list.param.page = page
        if (entries.length < size) list.end = true
      } catch {
        if (generations.isLatest(mine)) list.end = true
      } finally {
        if (generations.isLatest(mine)) list.loading = false
      }
    },
  })
  return list
}
