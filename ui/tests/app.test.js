// @vitest-environment happy-dom
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'

import App from '../src/App.vue'
import InstallErrorDialog from '../src/components/InstallErrorDialog.vue'

enableAutoUnmount(afterEach)

let calls
beforeEach(() => {
  calls = []
  window.__VEMORA__ = {
    invoke: vi.fn((name, args) => {
      calls.push([name, args])
      return Promise.resolve(name === 'is_start' ? false : null)
    }),
    listen: vi.fn(() => Promise.resolve(() => {})),
    once: vi.fn(() => Promise.resolve(() => {})),
  }
})

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

async function mountApp() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/', component: { template: '<p />' } }],
  })
  router.push('/')
  await router.isReady()
  const wrapper = mount(App, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const raise = (detail) => window.dispatchEvent(new CustomEvent('install-error-dialog', { detail }))
const dialog = () => document.body.querySelector('.install-error-dialog')

describe('the install-error dialog', () => {
  it.each([
    ['delete_record', [['download_del', { appId: 7 }]]],
    ['retry', []],
  ])('shows the message of an error that comes before its module was loaded, and confirms %s', async (action, sent) => {
    await mountApp()
    expect(dialog()).toBeNull()
    raise({ app_id: 7, error_type: 'run', message: '安装程序退出码 1', action })
    await vi.dynamicImportSettled()
    await flushPromises()
    expect(dialog().querySelector('.install-error-message').textContent).toBe('安装程序退出码 1')
    calls = []
    document.body.querySelector('.install-error-button').click()
    await flushPromises()
    expect(calls).toEqual(sent)
    expect(document.body.querySelector('.install-error')).toBeNull()
  })

  it('is mounted closed a little after start-up, so a later error waits for no module', async () => {
    vi.useFakeTimers()
    const wrapper = await mountApp()
    expect(document.body.querySelector('.install-error')).toBeNull()
    await vi.runAllTimersAsync()
    await vi.dynamicImportSettled()
    vi.useRealTimers()
    await flushPromises()
    expect(wrapper.findComponent(InstallErrorDialog).exists()).toBe(true)
    expect(dialog()).toBeNull()
    raise({ app_id: 3, error_type: 'run', message: 'm', action: 'retry' })
    await flushPromises()
    expect(dialog()).not.toBeNull()
  })
})
