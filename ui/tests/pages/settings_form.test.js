import { describe, expect, it, vi } from 'vitest'

import { closeSettings, createDownloadSettings, createMenu } from '../../src/pages/model/settings_form.js'

function fakeBackend(overrides = {}) {
  const log = []
  const backend = {
    log,
    setting_data: vi.fn(async () => ({
      id: 1,
      download_path: '/home/u/Downloads',
      speed_limit: 0,
      speed_limit_value: 1024,
    })),
    setting_choose_dir: vi.fn(async () => '/data/dl'),
    setting_save: vi.fn(async (args) => log.push(['save', args])),
    setting_hide: vi.fn(async () => log.push(['hide'])),
    ...overrides,
  }
  return backend
}

describe('download settings', () => {
  it('copies the row in and saves the three values under the command keys', async () => {
    const backend = fakeBackend()
    const form = createDownloadSettings(backend)
    await form.Load()
    expect([form.download_path, form.speed_limit, form.speed_limit_value]).toEqual(['/home/u/Downloads', 0, 1024])
    form.speed_limit = 1
    form.speed_limit_value = 12 // typed below the step controls' minimum: stored as typed
    await form.Save()
    expect(backend.setting_save).toHaveBeenCalledWith({
      downloadPath: '/home/u/Downloads',
      speedLimit: 1,
      speedLimitValue: 12,
    })
  })

  it('keeps the initial state when the row cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const form = createDownloadSettings(fakeBackend({ setting_data: vi.fn(async () => Promise.reject('db')) }))
    await form.Load()
    expect(form.saveArguments()).toEqual({ downloadPath: '', speedLimit: 0, speedLimitValue: 0 })
  })

  it.each([
    ['a chosen folder replaces the path', '/data/dl', '/data/dl'],
    ['a cancelled picker keeps it', null, '/old'],
    ['an empty answer keeps it', '', '/old'],
  ])('%s', async (_name, answer, expected) => {
    const form = createDownloadSettings(fakeBackend({ setting_choose_dir: vi.fn(async () => answer) }))
    form.download_path = '/old'
    await form.ChooseDir()
    expect(form.download_path).toBe(expected)
  })
})

describe('committing the speed field', () => {
  const refusing = (stored) =>
    fakeBackend({
      setting_data: vi.fn(async () => ({ id: 1, download_path: '/d', speed_limit: 1, speed_limit_value: stored })),
      setting_save: vi.fn(async ({ speedLimit, speedLimitValue }) => {
        if (typeof speedLimitValue !== 'number') throw 'invalid args `speedLimitValue` for command `setting_save`'
        if (speedLimit === 1 && speedLimitValue === 0) throw 'Speed limit cannot be 0'
      }),
    })

  it.each([
    ['0 while limited', 0, 50],
    ['an emptied field', '', 50],
  ])('%s is refused and the field shows the stored value again', async (_, typed, shown) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const backend = refusing(50)
    const form = createDownloadSettings(backend)
    await form.Load()
    form.speed_limit_value = typed
    await form.CommitLimit()
    expect(backend.setting_save).toHaveBeenCalledTimes(1)
    expect(form.speed_limit_value).toBe(shown)
  })

  it('keeps a value that is stored, below 30 as typed', async () => {
    const backend = refusing(50)
    const form = createDownloadSettings(backend)
    await form.Load()
    form.speed_limit_value = 12
    await form.CommitLimit()
    expect(form.speed_limit_value).toBe(12)
    expect(backend.setting_data).toHaveBeenCalledTimes(1)
  })

  it('leaves a value typed while the refusal was on its way', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const backend = refusing(50)
    const form = createDownloadSettings(backend)
    await form.Load()
    form.speed_limit_value = 0
    const committed = form.CommitLimit()
    form.speed_limit_value = 80
    await committed
    expect(form.speed_limit_value).toBe(80)
  })
})

describe('closing the settings window', () => {
  it.each([
    ['a stored save', async (args) => args],
    ['a refused save', async () => Promise.reject('Speed limit cannot be 0')],
  ])('hides only after %s has settled', async (_name, save) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    let settle
    const backend = fakeBackend({
      setting_save: vi.fn((args) => new Promise((resolve) => (settle = () => resolve(save(args))))),
    })
    const form = createDownloadSettings(backend)
    const closing = closeSettings([form, { name: 'about' }], backend)
    await Promise.resolve()
    expect(backend.setting_hide).not.toHaveBeenCalled()
    settle()
    await closing
    expect(backend.setting_save).toHaveBeenCalledTimes(1)
    expect(backend.setting_hide).toHaveBeenCalledTimes(1)
  })
})

describe('settings menu', () => {
  it('starts on the first entry and keeps exactly one active', () => {
    const menu = createMenu([{ name: '下载设置' }, { name: '关于我们' }])
    expect(menu.active.name).toBe('下载设置')
    menu.Click(menu.entries[1])
    expect(menu.entries.map((e) => e.active)).toEqual([false, true])
    expect(menu.active.name).toBe('关于我们')
  })
})
