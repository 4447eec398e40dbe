// Routes in HTML5 history mode: every path reaches the program as a request
// for its own address, which the program answers with this page, and the
// router shows the route. The frame's pages sit at top-level paths.
import { createRouter, createWebHistory } from 'vue-router'

export const routes = [
  { path: '/setting', name: 'setting', component: () => import('./pages/SettingPage.vue') },
  {
    path: '/frame',
    redirect: '/',
    component: () => import('./pages/FramePage.vue'),
    children: [
      { path: '/', name: 'recommend', component: () => import('./pages/RecommendPage.vue') },
      { path: '/detail/:id', name: 'detail', component: () => import('./pages/DetailPage.vue') },
    ],
  },
  { path: '/:pathMatch(.*)*', redirect: '/' },
]

export default createRouter({ history: createWebHistory('/'), routes })
