import { describe, expect, it } from 'vitest'

import { clampDescription, prefixFittingLines } from '../../src/pages/model/description_clamp.js'

const LINE = 26

// A paragraph of `perLine` character cells; characters in `wide` take two.
// Breaks fall anywhere (the page wraps unbreakable runs too).
function gridMeasurer(text, perLine, { wide = '' } = {}) {
  const cells = (s) => [...s].reduce((sum, ch) => sum + (wide.includes(ch) ? 2 : 1), 0)
  let calls = 0
  let longest = 0
  const linesOf = (n) => {
    let lines = 1
    let used = 0
    for (const ch of text.slice(0, n)) {
      const w = wide.includes(ch) ? 2 : 1
      if (used + w > perLine) {
        lines++
        used = 0
      }
      used += w
    }
    return lines
  }
  return {
    heightOfPrefix(n) {
      calls++
      longest = Math.max(longest, n)
      return n === 0 ? 0 : linesOf(n) * LINE
    },
    widthOfText: (s) => cells(s) * 8,
    get calls() {
      return calls
    },
    get longest() {
      return longest
    },
  }
}

// The character-by-character walk the binary search stands in for.
function walkedPrefix(text, lines, heightOfPrefix) {
  let count = 0
  let last = 0
  for (let n = 1; n <= text.length; n++) {
    const h = heightOfPrefix(n)
    if (h !== last) {
      count++
      last = h
      if (count === lines + 1) return n - 1
    }
  }
  return text.length
}

describe('prefix fitting k lines', () => {
  it.each([
    ['short', 'abc', 10],
    ['exact lines', 'a'.repeat(30), 10],
    ['one over', 'a'.repeat(31), 10],
    ['mixed widths', 'ab中文cd中文efghij中文'.repeat(5), 7],
    ['long run', 'x'.repeat(1000), 61],
  ])('matches the walk over every character (%s)', (_name, text, perLine) => {
    const m = gridMeasurer(text, perLine, { wide: '中文' })
    for (const lines of [1, 3, 4]) {
      expect(prefixFittingLines(text, lines, m.heightOfPrefix)).toBe(walkedPrefix(text, lines, m.heightOfPrefix))
    }
  })
})

describe('description clamp', () => {
  it.each([
    ['one word', '好用', 10, { over: false, trimmed: '好用' }],
    ['exactly three lines', 'a'.repeat(30), 10, { over: false, trimmed: 'a'.repeat(30) }],
    // Four lines: three kept, a tail at least 40 px wide (5 cells of 8 px) swapped for "...".
    ['exactly four lines', 'a'.repeat(40), 10, { over: true, trimmed: 'a'.repeat(25) + '...' }],
    ['empty', '', 10, { over: false, trimmed: '' }],
  ])('%s', (_name, text, perLine, expected) => {
    expect(clampDescription(text, gridMeasurer(text, perLine))).toEqual(expected)
  })

  it('takes the shortest tail of at least 40 px, wide characters counting double', () => {
    const text = '一二三四五六七八九十'.repeat(4)
    const m = gridMeasurer(text, 10, { wide: text })
    // 5 wide characters per line; three lines = 15; the tail: 3 wide characters (48 px).
    expect(clampDescription(text, m)).toEqual({ over: true, trimmed: text.slice(0, 12) + '...' })
  })

  it('cuts an unbreakable 10,000-character run with a few dozen short measurements', () => {
    const text = 'x'.repeat(10000)
    const m = gridMeasurer(text, 110)
    const result = clampDescription(text, m)
    expect(result).toEqual({ over: true, trimmed: 'x'.repeat(330 - 5) + '...' })
    expect(m.calls).toBeLessThan(200)
    // A range's cost grows with its length: none reaches far past the fifth line.
    expect(m.longest).toBeLessThan(110 * 7)
  })

  it('never splits a surrogate pair', () => {
    const text = '😀'.repeat(60)
    const m = gridMeasurer(text, 15)
    const { trimmed } = clampDescription(text, m)
    expect(trimmed.endsWith('...')).toBe(true)
    expect([...trimmed.slice(0, -3)].every((ch) => ch === '😀')).toBe(true)
  })
})
