// The store page opens with its frame already in it. The window "main"
// loads the site root, and without it nothing would show there before the
// scripts had loaded and mounted the application, some 100 ms of a cold
// start. So the build renders the application at "/" (App with the frame,
// its content area empty as the frame first paints it, before any reply of
// the back end: src/utils/first_page.js) and writes that markup into the
// page, where a small inline script puts it into #app during parsing; the
// entry module then loads without holding the end of parsing, and the
// window paints the frame at once. The entry mounts the application over
// it (a mount replaces what #app holds) into the same frame.
//
// Only the site root itself takes the shell: it shows the loading veil,
// which covers the card exactly there (src/api/loading_veil.js); the
// settings page and a reload elsewhere must not show it, not even for one
// frame.
//
// The markup comes from a server-side build of the application with the
// client's settings (production scoped-style ids, the same asset names),
// run in a DOM of happy-dom for what the modules read of the page at setup.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'

import vue from '@vitejs/plugin-vue'
import { Window } from 'happy-dom'
import { build } from 'vite'

const SHELL_ID = 'frame-shell'
// What the application's modules read of the page while they load and set up.
const PAGE_GLOBALS = ['window', 'document', 'location', 'history', 'navigator']

// Runs where the shell stands, during parsing: the same rule as the veil's
// `startsVeiled`. #app is marked, so the frame knows its markup was painted
// before it mounted.
export function shellScript() {
  return (
    `if(location.pathname==='/'&&location.search===''&&location.hash===''){` +
    `const a=document.getElementById('app');a.append(document.getElementById('${SHELL_ID}').content);a.dataset.shell=''}`
  )
}

export function withShell(html, markup) {
  const app = '<div id="app"></div>'
  if (!html.includes(app)) throw new Error('the page has no empty #app')
  return html.replace(
    app,
    `${app}\n    <template id="${SHELL_ID}">${markup}</template>\n    <script>${shellScript()}</script>`,
  )
}

// The entry module moves to the end of the body and loads without holding
// the end of parsing, which the engine's first paint waits for: a module
// script in the head runs only after the page has been parsed.
export function entryAtEnd(html) {
  const entry = html.match(/ *<script type="module" crossorigin src="[^"]+"><\/script>\n?/)
  if (!entry) throw new Error('the page has no entry module')
  const tag = entry[0].trim().replace('<script type="module"', '<script type="module" async')
  return html.replace(entry[0], '').replace('</body>', `  ${tag}\n  </body>`)
}

// Renders the markup with a server-side build of scripts/frame_shell_entry.js.
export async function renderFrameShell(root) {
  // Beside the packages, which the built module imports.
  const outDir = mkdtempSync(join(root, 'node_modules', '.frame-shell-'))
  const window = new Window({ url: 'http://localhost/' })
  const saved = Object.fromEntries(
    PAGE_GLOBALS.map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]),
  )
  try {
    await build({
      configFile: false,
      root,
      mode: 'production',
      logLevel: 'error',
      plugins: [vue()],
      resolve: { alias: { '@': resolve(root, 'src') } },
      // Element Plus's modules import their style sheets, which only a bundle can drop.
      ssr: { noExternal: ['element-plus'] },
      build: { ssr: resolve(root, 'scripts/frame_shell_entry.js'), outDir, emptyOutDir: true },
    })
    for (const name of PAGE_GLOBALS) {
      Object.defineProperty(globalThis, name, {
        value: name === 'window' ? window : window[name],
        configurable: true,
        writable: true,
      })
    }
    // The stores report the missing bridge as they load; no news here.
    const { log, warn } = console
    console.log = console.warn = () => {}
    try {
      const entry = await import(pathToFileURL(join(outDir, 'frame_shell_entry.js')).href)
      return await entry.renderShell()
    } finally {
      Object.assign(console, { log, warn })
    }
  } finally {
    for (const [name, descriptor] of Object.entries(saved)) {
      if (descriptor) Object.defineProperty(globalThis, name, descriptor)
      else delete globalThis[name]
    }
    await window.happyDOM.close()
    rmSync(outDir, { recursive: true, force: true })
  }
}

// Each scoped style id of the markup names a style sheet of the client's
// bundle; a build that named them apart would give an unstyled shell.
export function checkScopes(markup, bundle) {
  const css = Object.values(bundle)
    .filter((item) => item.type === 'asset' && item.fileName.endsWith('.css'))
    .map((item) => String(item.source))
    .join('\n')
  const missing = [...new Set(markup.match(/data-v-[0-9a-f]{8}/g) ?? [])].filter((scope) => !css.includes(scope))
  if (missing.length) throw new Error(`the frame's shell has scopes no style sheet names: ${missing.join(' ')}`)
}

export function frameShell() {
  let root
  let outDir
  return {
    name: 'vemora-frame-shell',
    apply: 'build',
    configResolved(config) {
      root = config.root
      outDir = resolve(config.root, config.build.outDir)
    },
    transformIndexHtml: { order: 'post', handler: (html) => entryAtEnd(html) },
    async writeBundle(_, bundle) {
      const markup = await renderFrameShell(root)
      checkScopes(markup, bundle)
      const page = join(outDir, 'index.html')
      writeFileSync(page, withShell(readFileSync(page, 'utf8'), markup))
    },
  }
}
