// The JavaScript and CSS the store's first route ("/": the entry, the frame
// and the recommend page, with everything they import, and the parts the
// frame loads ahead of their first use) loads, before and
// after Brotli (quality 11). Builds the UI with a manifest into a temporary
// folder; prints one line per file and the totals.
//   node bench/ui_bundle.mjs
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants } from 'node:zlib'

const ui = resolve(fileURLToPath(new URL('../ui', import.meta.url)))
const out = mkdtempSync(join(tmpdir(), 'vemora-bundle-'))
try {
  execFileSync('npx', ['vite', 'build', '--manifest', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: ui,
    stdio: 'inherit',
  })
  const manifest = JSON.parse(readFileSync(join(out, '.vite', 'manifest.json'), 'utf8'))
  const files = new Set()
  // The frame's own lazy parts count too: it loads them shortly after its
  // first paint, without waiting for their first use.
  const visit = (key, lazyToo = false) => {
    const chunk = manifest[key]
    if (!chunk || chunk.visited) return
    chunk.visited = true
    files.add(chunk.file)
    for (const css of chunk.css ?? []) files.add(css)
    for (const imported of chunk.imports ?? []) visit(imported, lazyToo)
    if (lazyToo) for (const imported of chunk.dynamicImports ?? []) visit(imported, lazyToo)
  }
  visit('index.html')
  visit('src/pages/Frame.vue', true)
  visit('src/pages/RecommendPage.vue')
  let raw = 0
  let brotli = 0
  for (const file of [...files].sort()) {
    const bytes = readFileSync(join(out, file))
    const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
    raw += bytes.length
    brotli += packed
    console.log(`${file.padEnd(44)}${String(bytes.length).padStart(10)}${String(packed).padStart(10)}`)
  }
  const kib = (n) => (n / 1024).toFixed(1)
  console.log(`first route: ${files.size} files, ${kib(raw)} KiB, ${kib(brotli)} KiB after Brotli (target < 200 KiB)`)
} finally {
  rmSync(out, { recursive: true, force: true })
}
