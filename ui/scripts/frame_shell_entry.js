// The server-side entry of the frame's shell (scripts/frame_shell.js): the
// application at "/" with an empty content area, as markup.
import { createSSRApp } from 'vue'
import { renderToString } from 'vue/server-renderer'
import { createMemoryHistory, createRouter } from 'vue-router'

import App from '../src/App.vue'
import { routes } from '../src/router.js'
import { shellRoutes } from './frame_shell_routes.js'

export async function renderShell() {
  const router = createRouter({ history: createMemoryHistory(), routes: shellRoutes(routes) })
  await router.push('/')
  return renderToString(createSSRApp(App).use(router))
}
