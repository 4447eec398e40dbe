// Cuts an app description to three lines with "..." when it needs more.
//
// The text is laid out once in a hidden copy of the paragraph; a measurer
// answers the height of the copy's first n characters (a text range from the
// start) and the width of a short text in the paragraph's font. The prefix
// height only grows with n, so each line break is found by a galloping search
// from the last one (steps of 1, 2, 4, ... characters, then halving) instead
// of a walk over every character. The ranges measured stay within a few lines of
// the start, which keeps each measurement as cheap as the walk's, while a
// 10,000-character run without a break point costs some seventy of them.

const ELLIPSIS = '...'
const TAIL_MIN_WIDTH = 40

// Smallest n in (low, high] with ok(n), or null when there is none; ok must
// be false up to some point and true after it. Probes low + 1, low + 2,
// low + 4, ... before halving, so it never looks far past the answer.
function firstTrue(low, high, ok) {
  if (low >= high) return null
  let lo = low
  let step = 1
  let hi = Math.min(low + step, high)
  while (!ok(hi)) {
    if (hi === high) return null
    lo = hi
    step *= 2
    hi = Math.min(low + step, high)
  }
  while (hi - lo > 1) {
    const mid = lo + ((hi - lo) >> 1)
    if (ok(mid)) hi = mid
    else lo = mid
  }
  return hi
}

// A cut must not split a surrogate pair.
function safeCut(text, n) {
  const code = text.charCodeAt(n - 1)
  return n > 0 && code >= 0xd800 && code <= 0xdbff ? n - 1 : n
}

// Length of the longest prefix that fits in `lines` lines: every change of
// the prefix height starts a line; the character that would start line
// lines + 1 is left out.
export function prefixFittingLines(text, lines, heightOfPrefix) {
  let start = 0
  let height = 0
  for (let line = 1; line <= lines + 1; line++) {
    const seen = height
    const begins = firstTrue(start, text.length, (n) => heightOfPrefix(n) > seen)
    if (begins === null) return text.length
    if (line === lines + 1) return safeCut(text, begins - 1)
    height = heightOfPrefix(begins)
    start = begins
  }
  return text.length
}

// measurer: { heightOfPrefix(n), widthOfText(text) }.
export function clampDescription(text, measurer, lines = 3) {
  if (!text) return { over: false, trimmed: text }
  const f3 = text.slice(0, prefixFittingLines(text, lines, measurer.heightOfPrefix))
  const f4Length = prefixFittingLines(text, lines + 1, measurer.heightOfPrefix)
  if (f3.length === f4Length) return { over: false, trimmed: text }
  const tail =
    firstTrue(0, f3.length, (t) => measurer.widthOfText(f3.slice(f3.length - t)) >= TAIL_MIN_WIDTH) ?? f3.length
  return { over: true, trimmed: f3.slice(0, safeCut(f3, f3.length - tail)) + ELLIPSIS }
}

// A measurer over a hidden element holding the full text as its one text
// node. Widths are read from `scratch`, a hidden one-line element with the
// same font: putting the tail into the copy itself would lay the whole
// copy out again for every width asked, which for a long text costs more
// than all the line search together.
export function domMeasurer(element, scratch) {
  const node = element.firstChild
  const range = document.createRange()
  return {
    heightOfPrefix(n) {
      range.setStart(node, 0)
      range.setEnd(node, n)
      return range.getBoundingClientRect().height
    },
    widthOfText(text) {
      scratch.textContent = text
      return scratch.getBoundingClientRect().width
    },
  }
}
