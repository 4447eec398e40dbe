// Keys the page must not act on: function keys, every Alt combination, and
// Ctrl combinations other than select all, cut, copy, paste, undo and redo
// (so no reload, print, find or zoom). The three tests are independent.
const EDITING_KEYS = new Set(['A', 'X', 'C', 'V', 'Z', 'Y'])

export function isBlockedKey(event) {
  const key = String(event.key ?? '')
  if (/^F\d{1,2}$/.test(key)) return true
  if (event.altKey) return true
  if (event.ctrlKey && !EDITING_KEYS.has(key.toUpperCase())) return true
  return false
}

export function blockKeys(doc = globalThis.document) {
  doc.addEventListener('keydown', (event) => {
    if (isBlockedKey(event)) event.preventDefault()
  })
  doc.addEventListener('contextmenu', (event) => event.preventDefault(), true)
}
