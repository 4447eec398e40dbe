// Builds the icon font "icon" from our glyph sources in src/assets/icons:
// each file "EXXX-role.svg" becomes the glyph at code point U+EXXX. The SVG
// glyphs become an SVG font, then TrueType, then WOFF2, all in memory, and
// the style sheet gets the font inlined as a data URL, so the pages never
// fetch it and Vite's inline limit does not apply.
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { Readable } from 'node:stream'

import svg2ttf from 'svg2ttf'
import { SVGIcons2SVGFontStream } from 'svgicons2svgfont'
import wawoff2 from 'wawoff2'

export const ICON_FONT_NAME = 'icon'
const GLYPH_FILE = /^(E[0-9A-F]{3})-([a-z0-9-]+)\.svg$/

export function glyphSources(dir) {
  return readdirSync(dir)
    .map((file) => file.match(GLYPH_FILE))
    .filter(Boolean)
    .map(([file, code, role]) => ({ file: join(dir, file), codePoint: parseInt(code, 16), role }))
    .sort((a, b) => a.codePoint - b.codePoint)
}

function svgFont(glyphs) {
  return new Promise((resolve, reject) => {
    const chunks = []
    const font = new SVGIcons2SVGFontStream({
      fontName: ICON_FONT_NAME,
      normalize: true,
      fontHeight: 1024,
      centerHorizontally: false,
      log: () => {},
    })
    font.on('data', (chunk) => chunks.push(chunk))
    font.on('end', () => resolve(chunks.map(String).join('')))
    font.on('error', reject)
    for (const glyph of glyphs) {
      const stream = Readable.from([readFileSync(glyph.file)])
      stream.metadata = { name: glyph.role, unicode: [String.fromCodePoint(glyph.codePoint)] }
      font.write(stream)
    }
    font.end()
  })
}

export async function buildIconFont(dir) {
  const glyphs = glyphSources(dir)
  const svg = await svgFont(glyphs)
  const ttf = Buffer.from(svg2ttf(svg, { ts: 0, version: '1.0' }).buffer)
  const woff2 = Buffer.from(await wawoff2.compress(ttf))
  return { glyphs, ttf, woff2 }
}

export function iconFontCss(woff2) {
  return (
    `@font-face {\n  font-family: '${ICON_FONT_NAME}';\n` +
    `  src: url('data:font/woff2;base64,${woff2.toString('base64')}') format('woff2');\n` +
    `  font-weight: normal;\n  font-style: normal;\n  font-display: block;\n}\n`
  )
}

// Vite: `import 'virtual:icon-font.css'` gives the @font-face rule.
export function iconFontPlugin(dir) {
  const id = 'virtual:icon-font.css'
  const resolved = '\0' + id
  return {
    name: 'vemora-icon-font',
    resolveId: (source) => (source === id ? resolved : null),
    async load(source) {
      if (source !== resolved) return null
      for (const glyph of glyphSources(dir)) this.addWatchFile(glyph.file)
      const { woff2 } = await buildIconFont(dir)
      return iconFontCss(woff2)
    },
  }
}
