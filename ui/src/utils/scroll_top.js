// The scroll root of the current page: a page that scrolls itself marks its
// root with class "template"; otherwise the frame's content area scrolls.
export function scrollRoot(doc = globalThis.document) {
  return doc?.querySelector('.template') ?? doc?.querySelector('.content') ?? null
}

export function scrollToTop(doc = globalThis.document) {
  scrollRoot(doc)?.scrollTo?.({ top: 0, behavior: 'smooth' })
}
