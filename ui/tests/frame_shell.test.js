import { resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

import { Window } from 'happy-dom'
import { describe, expect, it } from 'vitest'

import { checkScopes, entryAtEnd, renderFrameShell, shellScript, withShell } from '../scripts/frame_shell.js'
import { shellRoutes } from '../scripts/frame_shell_routes.js'
import { startsVeiled } from '../src/api/loading_veil.js'
import { frameShellShown } from '../src/utils/frame_shell.js'

const ui = resolve(fileURLToPath(new URL('..', import.meta.url)))

const PAGE = `<!DOCTYPE html>
<html>
  <head>
    <script type="module" crossorigin src="/assets/index-1.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/index-1.css">
  </head>
  <body>
    <div id="app"></div>
  </body>
</html>`

// The built page at `url`, its shell script run where the parser would.
function openPage(url) {
  const window = new Window({ url })
  const html = withShell(entryAtEnd(PAGE), '<div id="frame"><div class="loading-veil"></div></div>')
  window.document.write(html.replace(/<script>[^<]*<\/script>/, ''))
  new Function('location', 'document', shellScript())(window.location, window.document)
  return window
}

describe("the frame's shell", () => {
  it('moves the entry module to the end of the body, loading without holding the end of parsing', () => {
    const page = entryAtEnd(PAGE)
    expect(page).not.toMatch(/<head>[\s\S]*<script type="module"[\s\S]*<\/head>/)
    expect(page).toMatch(/<script type="module" async crossorigin src="\/assets\/index-1.js"><\/script>\n {2}<\/body>/)
    expect(() => entryAtEnd('<html><body></body></html>')).toThrow('entry module')
  })

  it.each([
    ['vemora://localhost/', true],
    ['vemora://localhost/setting', false],
    ['vemora://localhost/ai', false],
    ['vemora://localhost/?x=1', false],
    ['vemora://localhost/#a', false],
  ])('stands at %s exactly where the veil starts up: %s', async (url, shown) => {
    const window = openPage(url)
    try {
      expect(startsVeiled(window.location)).toBe(shown)
      expect(!!window.document.querySelector('#app > #frame')).toBe(shown)
      expect(frameShellShown(window.document)).toBe(shown)
    } finally {
      await window.happyDOM.close()
    }
  })

  it('needs the empty #app of the page', () => {
    expect(() => withShell('<body><div id="app">x</div></body>', '<p></p>')).toThrow('#app')
    expect(shellScript()).toContain("getElementById('frame-shell')")
  })

  it('replaces every page of the frame with an empty one and keeps the table', () => {
    const Frame = { name: 'Frame' }
    const Setting = { name: 'Setting' }
    const routes = [
      { path: '/setting', name: 'setting', component: Setting },
      {
        path: '/frame',
        redirect: '/',
        component: Frame,
        children: [
          { path: '/', name: 'recommend', component: () => import('x') },
          { path: '/ai', name: 'ai', component: () => import('y') },
        ],
      },
    ]
    const [setting, frame] = shellRoutes(routes)
    expect(setting).toBe(routes[0])
    expect(frame).toMatchObject({ path: '/frame', redirect: '/', component: Frame })
    expect(frame.children.map((child) => [child.path, child.name])).toEqual([
      ['/', 'recommend'],
      ['/ai', 'ai'],
    ])
    const [empty] = new Set(frame.children.map((child) => child.component))
    expect(empty.render()).toBeNull()
  })

  it('fails the build when a scope of the markup names no style sheet of the bundle', () => {
    const bundle = { 'a.css': { type: 'asset', fileName: 'a.css', source: '.x[data-v-0000abcd]{}' } }
    expect(() => checkScopes('<p data-v-0000abcd></p>', bundle)).not.toThrow()
    expect(() => checkScopes('<p data-v-0000abcd></p><i data-v-1111abcd></i>', bundle)).toThrow('data-v-1111abcd')
  })

  it('renders the application at the root: the frame with the first entry chosen, an empty content area and the veil', async () => {
    const window = new Window()
    try {
      window.document.body.innerHTML = await renderFrameShell(ui)
      const doc = window.document
      expect(doc.querySelector('.app-card #frame .header .logo-text').textContent).toBe('澄澜应用商店')
      expect([...doc.querySelectorAll('.menu-item')].map((item) => item.dataset.route)).toHaveLength(8)
      expect(doc.querySelector('.menu-item.active').dataset.route).toBe('recommend')
      expect(doc.querySelector('main.content').children).toHaveLength(0)
      expect(doc.querySelector('.app-card > .loading-veil')).not.toBeNull()
      expect(doc.querySelector('.search-input')).not.toBeNull()
    } finally {
      await window.happyDOM.close()
    }
  }, 60_000)
})
