// Routes in HTML5 history mode: every path reaches the program as a request
// for its own address, which the program answers with this page, and the
// router shows the route. The frame's pages sit at top-level paths ("/ai",
// not "/frame/ai"), so their children's paths are absolute. No scroll
// behaviour: the frame scrolls its content area itself. The frame's pages
// do not hold its first paint (utils/first_page.js).
import { createRouter, createWebHistory } from 'vue-router'

import { pageAfterFramePaint } from './utils/first_page.js'

// Every route but the settings page shows the frame; the entry starts
// loading it before the application mounts (one load, however often asked).
let frame = null
export const loadFrame = () => (frame ??= import('./pages/MainWindowFrame.vue'))

const page = {
  setting: () => import('./pages/SettingPage.vue'),
  frame: loadFrame,
  recommend: pageAfterFramePaint(() => import('./pages/RecommendPage.vue')),
  ai: pageAfterFramePaint(() => import('./pages/AiPage.vue')),
  game: pageAfterFramePaint(() => import('./pages/GamePage.vue')),
  media: pageAfterFramePaint(() => import('./pages/MediaPage.vue')),
  office: pageAfterFramePaint(() => import('./pages/OfficePage.vue')),
  allCategory: pageAfterFramePaint(() => import('./pages/AllCategoryPage.vue')),
  more: pageAfterFramePaint(() => import('./pages/MorePage.vue')),
  search: pageAfterFramePaint(() => import('./pages/SearchPage.vue')),
  update: pageAfterFramePaint(() => import('./pages/UpdatePage.vue')),
  uninstall: pageAfterFramePaint(() => import('./pages/UninstallPage.vue')),
  detail: pageAfterFramePaint(() => import('./pages/DetailPage.vue')),
}

export const routes = [
  { path: '/setting', name: 'setting', component: page.setting },
  {
    path: '/frame',
    redirect: '/',
    component: page.frame,
    children: [
      { path: '/', name: 'recommend', component: page.recommend },
      { path: '/ai', name: 'ai', component: page.ai },
      { path: '/game', name: 'game', component: page.game },
      { path: '/media', name: 'media', component: page.media },
      { path: '/office', name: 'office', component: page.office },
      { path: '/all-category', name: 'all-category', component: page.allCategory },
      { path: '/more/:name', name: 'more', component: page.more },
      { path: '/search/:name', name: 'search', component: page.search },
      { path: '/update', name: 'update', component: page.update },
      { path: '/uninstall', name: 'uninstall', component: page.uninstall },
      { path: '/detail/:id', name: 'detail', component: page.detail },
    ],
  },
  { path: '/:pathMatch(.*)*', redirect: '/' },
]

export function makeRouter(history = createWebHistory('/')) {
  return createRouter({ history, routes })
}

export default makeRouter()
