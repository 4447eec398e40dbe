// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref, withDirectives } from 'vue'

import { createLazyDirective, vLoading } from '../src/utils/lazy_loading.js'

// A real directive that records its calls, handed over when `arrive` runs.
function setting() {
  const calls = []
  const real = {
    mounted: (el, binding) => calls.push(['mounted', el, binding.value]),
    updated: (el, binding) => calls.push(['updated', el, binding.value]),
    unmounted: (el) => calls.push(['unmounted', el]),
  }
  let arrive
  const load = vi.fn(() => new Promise((resolve) => (arrive = () => resolve(real))))
  const flush = () => new Promise((resolve) => setTimeout(resolve))
  return { calls, load, lazy: createLazyDirective(load), arrive: async () => (arrive(), flush()) }
}

const on = { value: true }
const off = { value: false }

describe('a directive loaded on first need', () => {
  it('loads nothing while the value stays false', () => {
    const { load, lazy } = setting()
    lazy.mounted('a', off)
    lazy.updated('a', off)
    lazy.unmounted('a')
    expect(load).not.toHaveBeenCalled()
  })

  it.each([
    ['switched on at mount', [['mounted', on]], [['mounted', 'a', true]]],
    [
      'switched on later',
      [
        ['mounted', off],
        ['updated', on],
      ],
      [['mounted', 'a', true]],
    ],
    [
      'switched on, then off before it arrived',
      [
        ['mounted', on],
        ['updated', off],
      ],
      [],
    ],
    [
      'switched on, then unmounted before it arrived',
      [
        ['mounted', on],
        ['unmounted', on],
      ],
      [],
    ],
    [
      'switched on twice',
      [
        ['mounted', on],
        ['updated', { value: 'again' }],
      ],
      [['mounted', 'a', 'again']],
    ],
  ])('hands the element over with its latest value when %s', async (_, hooks, expected) => {
    const { calls, load, lazy, arrive } = setting()
    for (const [hook, binding] of hooks) lazy[hook]('a', binding)
    expect(load).toHaveBeenCalledTimes(1)
    await arrive()
    expect(calls).toEqual(expected)
  })

  it('passes every hook straight on once it has arrived, and loads once', async () => {
    const { calls, load, lazy, arrive } = setting()
    lazy.warm()
    await arrive()
    lazy.mounted('b', off)
    lazy.updated('b', on)
    lazy.unmounted('b')
    lazy.warm()
    expect(calls).toEqual([
      ['mounted', 'b', false],
      ['updated', 'b', true],
      ['unmounted', 'b'],
    ])
    expect(load).toHaveBeenCalledTimes(1)
  })
})

describe("the frame's loading overlay", () => {
  it("is Element Plus's mask once switched on, and goes when switched off", async () => {
    const loading = ref(false)
    const Area = defineComponent({
      setup: () => () => withDirectives(h('main', { class: 'content' }), [[vLoading, loading.value]]),
    })
    const wrapper = mount(Area, { attachTo: document.body })
    expect(wrapper.find('.el-loading-mask').exists()).toBe(false)
    loading.value = true
    await vi.dynamicImportSettled()
    await flushPromises()
    await vi.waitFor(() => expect(wrapper.find('.el-loading-mask').exists()).toBe(true))
    loading.value = false
    await flushPromises()
    await vi.waitFor(() => expect(wrapper.find('.el-loading-mask').exists()).toBe(false), { timeout: 2000 })
    wrapper.unmount()
  })
})
