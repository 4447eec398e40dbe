// Whether the page can be seen: the engine marks it hidden while its window
// is minimised or hidden. Timers that only move what the user sees hold
// still meanwhile, so an untouched store out of sight costs no processor.
//
// `watchPageVisibility(onChange, page)` calls `onChange(hidden)` on every
// change and returns the function that stops watching; `page` stands for
// the document in tests.
export function pageHidden(page = globalThis.document) {
  return Boolean(page?.hidden)
}

export function watchPageVisibility(onChange, page = globalThis.document) {
  if (!page?.addEventListener) return () => {}
  const listener = () => onChange(pageHidden(page))
  page.addEventListener('visibilitychange', listener)
  return () => page.removeEventListener('visibilitychange', listener)
}
