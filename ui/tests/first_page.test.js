// @vitest-environment happy-dom
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { RouterView, createMemoryHistory, createRouter } from 'vue-router'

import { FIRST_PAGE_BOUND_MS, createPaintGate, pageAfterFramePaint } from '../src/utils/first_page.js'

enableAutoUnmount(afterEach)

// A page that publishes LoadMore and emits LoadingUpdate when mounted, as
// the frame's pages do.
const Page = defineComponent({
  name: 'Page',
  emits: ['LoadingUpdate'],
  setup(_, { emit, expose }) {
    const loaded = ref(0)
    expose({ LoadMore: () => loaded.value++ })
    emit('LoadingUpdate', true)
    return () => h('div', { class: 'page' }, `page ${loaded.value}`)
  },
})

// The frame's part that matters here: a header that is there at once, and
// the routed page with a ref and a LoadingUpdate listener.
function frameWith(load, gate) {
  const heard = []
  const page = ref(null)
  const Frame = defineComponent({
    setup: () => () =>
      h('div', [
        h('header', 'frame'),
        h(RouterView, null, {
          default: ({ Component }) =>
            Component && h(Component, { ref: page, onLoadingUpdate: (value) => heard.push(value) }),
        }),
      ]),
  })
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', name: 'recommend', component: pageAfterFramePaint(load, gate) },
      { path: '/ai', name: 'ai', component: pageAfterFramePaint(load, gate) },
    ],
  })
  const Root = defineComponent({ setup: () => () => h(Frame) })
  return { heard, page, router, mountRoot: () => mount(Root, { global: { plugins: [router] } }) }
}

function manualTimers() {
  const timers = []
  return { timers, setTimer: (fn, ms) => timers.push([fn, ms]) }
}

describe('the first page after the frame has painted', () => {
  it('leaves the content empty until the paint, then renders the page, which the frame still reaches', async () => {
    const { setTimer } = manualTimers()
    const gate = createPaintGate({ setTimer })
    const load = vi.fn(() => Promise.resolve({ default: Page }))
    const { heard, page, router, mountRoot } = frameWith(load, gate)
    router.push('/')
    await router.isReady()
    const wrapper = mountRoot()
    await flushPromises()
    expect(wrapper.find('header').exists()).toBe(true)
    expect(wrapper.find('.page').exists()).toBe(false)
    expect(load).not.toHaveBeenCalled()

    gate.open()
    await flushPromises()
    expect(wrapper.find('.page').text()).toBe('page 0')
    expect(heard).toEqual([true])
    page.value.LoadMore()
    await flushPromises()
    expect(wrapper.find('.page').text()).toBe('page 1')
  })

  it('loads pages as the router does once the frame has painted', async () => {
    const gate = createPaintGate({ setTimer: () => {} })
    gate.open()
    const load = vi.fn(() => Promise.resolve({ default: Page }))
    const { router, mountRoot } = frameWith(load, gate)
    router.push('/ai')
    await router.isReady()
    const wrapper = mountRoot()
    await flushPromises()
    expect(load).toHaveBeenCalledTimes(1)
    expect(wrapper.find('.page').exists()).toBe(true)
  })

  it('renders the page after the bound when no paint is reported', async () => {
    const { timers, setTimer } = manualTimers()
    const gate = createPaintGate({ setTimer })
    const { router, mountRoot } = frameWith(() => Promise.resolve({ default: Page }), gate)
    router.push('/')
    await router.isReady()
    const wrapper = mountRoot()
    await flushPromises()
    expect(timers.map(([, ms]) => ms)).toEqual([FIRST_PAGE_BOUND_MS])
    timers[0][0]()
    await flushPromises()
    expect(gate.isOpen()).toBe(true)
    expect(wrapper.find('.page').exists()).toBe(true)
  })
})
