import { fileURLToPath } from 'node:url'

import { describe, expect, it } from 'vitest'
import wawoff2 from 'wawoff2'

import { buildIconFont, glyphSources, iconFontCss } from '../scripts/icon_font.js'

const dir = fileURLToPath(new URL('../src/assets/icons', import.meta.url))

describe('icon font', () => {
  it('has one glyph source for every code point from U+E001 to U+E01A', () => {
    const codes = glyphSources(dir).map((g) => g.codePoint)
    expect(codes).toEqual(Array.from({ length: 26 }, (_, i) => 0xe001 + i))
  })

  it('builds a WOFF2 that unpacks to the TrueType font and inlines into the sheet', async () => {
    const { ttf, woff2 } = await buildIconFont(dir)
    expect(woff2.subarray(0, 4).toString('latin1')).toBe('wOF2')
    const unpacked = Buffer.from(await wawoff2.decompress(woff2))
    expect(unpacked.length).toBe(ttf.length)
    // The cmap of a font that maps the whole range holds its last code point.
    expect(unpacked.includes(Buffer.from([0xe0, 0x1a]))).toBe(true)
    const css = iconFontCss(woff2)
    expect(css).toContain("font-family: 'icon'")
    expect(css).toContain(`url('data:font/woff2;base64,${woff2.toString('base64')}')`)
  })
})
