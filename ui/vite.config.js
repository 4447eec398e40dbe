// The store's single-page application is bundled (hashed names under
// /assets/); the splash page under start/ is copied as it is into /start/,
// because the program looks its files up by those exact names.
import { cpSync } from 'node:fs'
import { resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

import vue from '@vitejs/plugin-vue'
import { defineConfig } from 'vite'

import { firstRoutePreload } from './scripts/first_route_preload.js'
import { frameShell } from './scripts/frame_shell.js'
import { iconFontPlugin } from './scripts/icon_font.js'

const startPageDir = fileURLToPath(new URL('./start', import.meta.url))
const sourceDir = fileURLToPath(new URL('./src', import.meta.url))
const glyphDir = fileURLToPath(new URL('./src/assets/icons', import.meta.url))

function copyStartPage() {
  let outDir
  return {
    name: 'vemora-copy-start-page',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir)
    },
    writeBundle() {
      cpSync(startPageDir, resolve(outDir, 'start'), { recursive: true })
    },
  }
}

export default defineConfig({
  base: '/',
  resolve: { alias: { '@': sourceDir } },
  plugins: [
    vue(),
    iconFontPlugin(glyphDir),
    // Only the frame's: the first page renders after the frame has painted
    // (src/utils/first_page.js), and its modules preloaded sooner would be
    // parsed before that paint, the slider library among them.
    firstRoutePreload(['src/pages/MainWindowFrame.vue']),
    frameShell(),
    copyStartPage(),
  ],
  test: {
    environment: 'node',
    include: ['tests/**/*.test.js'],
    // Element Plus components import their own style sheets.
    server: { deps: { inline: ['element-plus'] } },
  },
})
