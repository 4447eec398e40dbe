// Whether the store page opened with the frame's markup already in #app
// (scripts/frame_shell.js puts it there while the page is parsed): the
// page's first paint then showed the frame.
export function frameShellShown(doc = globalThis.document) {
  return doc?.getElementById('app')?.hasAttribute('data-shell') ?? false
}
