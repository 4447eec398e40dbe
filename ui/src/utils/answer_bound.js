// A hang guard on catalogue lists: one answer shows at most ten times the
// page size it was asked for. A catalogue that sends a little more than it
// was asked is still shown whole; one that sends thousands of entries for a
// page of ten no longer renders every card and every picture of them.
export const ANSWER_BOUND_FACTOR = 10

export function shownEntries(entries, size) {
  if (!Array.isArray(entries)) return []
  return entries.length > size * ANSWER_BOUND_FACTOR ? entries.slice(0, size * ANSWER_BOUND_FACTOR) : entries
}
