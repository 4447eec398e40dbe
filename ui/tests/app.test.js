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

  it('shows failures that come while one is open after it, each with its program, none dropped', async () => {
    await mountApp()
    const failure = (app_id, app_name, message, action = 'retry') => ({
      app_id,
      app_name,
      error_type: 'interrupted',
      message,
      action,
    })
    raise(failure(1, '甲应用', '安装被中断，请检查杀毒软件或其他拦截后重试'))
    raise(failure(2, '乙应用', '安装文件不存在，请重新下载', 'delete_record'))
    raise(failure(3, '', '无法启动安装程序'))
    await vi.dynamicImportSettled()
    await flushPromises()
    const shown = () => [
      dialog()?.querySelector('.install-error-title').textContent,
      dialog()?.querySelector('.install-error-message').textContent.trim(),
    ]
    expect(shown()).toEqual(['安装失败', '甲应用：安装被中断，请检查杀毒软件或其他拦截后重试'])
    calls = []
    document.body.querySelector('.install-error-button').click()
    await flushPromises()
    expect(shown()).toEqual(['安装失败', '乙应用：安装文件不存在，请重新下载'])
    document.body.querySelector('.install-error').click()
    await flushPromises()
    expect(calls).toEqual([['download_del', { appId: 2 }]])
    expect(shown()).toEqual(['安装失败', '无法启动安装程序'])
    document.body.querySelector('.install-error-button').click()
    await flushPromises()
    expect(document.body.querySelector('.install-error')).toBeNull()
  })

  it('keeps a failure whose record could not be deleted, and the ones behind it', async () => {
    await mountApp()
    window.__VEMORA__.invoke.mockImplementation((name) =>
      name === 'download_del' ? Promise.reject('database is locked') : Promise.resolve(null),
    )
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    raise({ app_id: 4, app_name: '丙应用', error_type: 'file_not_found', message: 'm', action: 'delete_record' })
    raise({ app_id: 5, app_name: '丁应用', error_type: 'interrupted', message: 'n', action: 'retry' })
    await vi.dynamicImportSettled()
    await flushPromises()
    document.body.querySelector('.install-error-button').click()
    await flushPromises()
    expect(dialog().querySelector('.install-error-message').textContent.trim()).toBe('丙应用：m')
  })
})
