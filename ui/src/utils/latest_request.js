// "The latest request wins": an answer is used only when no request was sent
// after the one it answers, so a slow old answer never replaces a newer one.
// Each `begin` hands out a ticket, which stays the latest until the next
// `begin`; `current` is the latest ticket, for a request that joins the one
// under way rather than replacing it (the next page of the same list).
export function createLatestRequest() {
  let newest = 0
  return {
    begin: () => ++newest,
    current: () => newest,
    isLatest: (ticket) => ticket === newest,
  }
}
