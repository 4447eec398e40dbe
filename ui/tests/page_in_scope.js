// Pages as the frame holds them, for the tests: a fake bridge whose
// commands answer from a table, and a page opened at a path inside the
// frame's failure scope, whose "重试" opens the page afresh.
import { flushPromises, mount } from '@vue/test-utils'
import { vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'

import CatalogueFailureScope from '../src/components/failure/CatalogueFailureScope.vue'

// replies: command name -> (args) => Promise of the reply; others answer null.
export function installFakeBridge(replies) {
  window.__VEMORA__ = {
    invoke: vi.fn((name, args) => (replies[name] ? replies[name](args) : Promise.resolve(null))),
    listen: vi.fn(() => Promise.resolve(() => {})),
    once: vi.fn(() => Promise.resolve(() => {})),
  }
}

const Host = {
  components: { CatalogueFailureScope },
  data: () => ({ visits: 0 }),
  template: `<div><router-view v-slot="{ Component }">
    <CatalogueFailureScope :key="visits" @retry="visits++"><component :is="Component" /></CatalogueFailureScope>
  </router-view></div>`,
}

export async function openInFailureScope(routes, path) {
  const router = createRouter({ history: createMemoryHistory(), routes })
  router.push(path)
  await router.isReady()
  const wrapper = mount(Host, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  await flushPromises()
  return wrapper
}
