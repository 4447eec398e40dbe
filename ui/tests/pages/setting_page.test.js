// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import links from '../../../config/store_links.json'

const calls = []
let saveReply
vi.mock('../../src/api/backend.js', () => {
  const record = (name, reply) => (args) => {
    calls.push([name, args])
    return typeof reply === 'function' ? reply(args) : Promise.resolve(reply)
  }
  return {
    setting_data: record('setting_data', {
      id: 1,
      download_path: '/home/u/下载',
      speed_limit: 0,
      speed_limit_value: 1024,
    }),
    setting_choose_dir: record('setting_choose_dir', '/data/新目录'),
    setting_save: record('setting_save', () => saveReply()),
    setting_hide: record('setting_hide', null),
    version_data: record('version_data', { version: 'V1.0.2.0' }),
    open_url: record('open_url', null),
  }
})

const { default: SettingPage } = await import('../../src/pages/SettingPage.vue')

const names = () => calls.map(([name]) => name)

describe('settings page', () => {
  beforeEach(() => {
    calls.length = 0
    saveReply = () => Promise.resolve(null)
  })
  afterEach(() => vi.restoreAllMocks())

  it('reads the row and the version once, and shows them', async () => {
    const page = mount(SettingPage)
    await flushPromises()
    expect(names().sort()).toEqual(['setting_data', 'version_data'])
    expect(page.get('[data-testid=download-path]').element.value).toBe('/home/u/下载')
    expect(page.get('[data-testid=version]').text()).toBe('版本号: V1.0.2.0')
    expect(page.get('[data-testid=section-title]').text()).toBe('下载设置')
  })

  it('the menu switches the visible section and its title', async () => {
    const page = mount(SettingPage)
    await page.get('[data-testid=menu-about]').trigger('click')
    expect(page.get('[data-testid=section-title]').text()).toBe('关于我们')
    expect(page.get('[data-testid=about-section]').classes()).toContain('active')
    expect(page.get('[data-testid=download-section]').classes()).not.toContain('active')
  })

  it('a committed speed value is saved at once, as typed', async () => {
    const page = mount(SettingPage)
    await flushPromises()
    const speed = page.get('[data-testid=speed-value]')
    expect(speed.attributes('min')).toBe('30')
    expect(speed.element.disabled).toBe(true)
    await page.findAll('.el-radio input')[1].setValue(true)
    await page.vm.$nextTick()
    expect(speed.element.disabled).toBe(false)
    await speed.setValue('12')
    await speed.trigger('change')
    expect(calls.filter(([n]) => n === 'setting_save').at(-1)[1]).toEqual({
      downloadPath: '/home/u/下载',
      speedLimit: 1,
      speedLimitValue: 12,
    })
  })

  it.each([
    ['a stored save', () => Promise.resolve(null)],
    ['a refused save', () => Promise.reject('Speed limit cannot be 0')],
  ])('close sends setting_hide only after %s settled', async (_name, reply) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    let settle
    saveReply = () => new Promise((resolve) => (settle = () => resolve(reply())))
    const page = mount(SettingPage)
    await flushPromises()
    await page.get('[data-testid=browse]').trigger('click')
    await flushPromises()
    await page.get('[data-testid=close]').trigger('click')
    await flushPromises()
    expect(names()).not.toContain('setting_hide')
    settle()
    await flushPromises()
    expect(names().slice(-2)).toEqual(['setting_save', 'setting_hide'])
    expect(calls.find(([n]) => n === 'setting_save')[1].downloadPath).toBe('/data/新目录')
  })

  it('the links open the configured https addresses', async () => {
    const page = mount(SettingPage)
    await page.get('[data-testid=user-agreement]').trigger('click')
    await page.get('[data-testid=privacy-policy]').trigger('click')
    const opened = calls.filter(([n]) => n === 'open_url').map(([, url]) => url)
    expect(opened).toEqual([links.user_agreement, links.privacy_policy])
    expect(opened.every((url) => url.startsWith('https://'))).toBe(true)
    expect(page.text()).toContain('用户协议 ｜ 隐私政策')
  })
})
