import { afterEach, describe, expect, it, vi } from 'vitest'

import * as backend from '../src/api/backend.js'
import { NO_BRIDGE, invoke, listenEvent, onceEvent } from '../src/api/invoke.js'

function installBridge() {
  const bridge = {
    invoke: vi.fn(() => Promise.resolve({ version: '1.0.2' })),
    listen: vi.fn(() => Promise.resolve(() => {})),
    once: vi.fn(() => Promise.resolve(() => {})),
  }
  globalThis.window = { __VEMORA__: bridge }
  return bridge
}

afterEach(() => {
  delete globalThis.window
})

describe('bridge wrapper', () => {
  it('passes the command name and one argument object, and the reply back', async () => {
    const bridge = installBridge()
    await expect(invoke('version_data')).resolves.toEqual({ version: '1.0.2' })
    await invoke('download_pause', { appId: 5 })
    expect(bridge.invoke.mock.calls).toEqual([
      ['version_data', {}],
      ['download_pause', { appId: 5 }],
    ])
  })

  it('rejects with the back end error text unchanged', async () => {
    const bridge = installBridge()
    bridge.invoke.mockImplementation(() => Promise.reject('Command Exit not found'))
    await expect(invoke('Exit')).rejects.toBe('Command Exit not found')
  })

  it('hands listen and once to the bridge with the handler', async () => {
    const bridge = installBridge()
    const handler = () => {}
    await listenEvent('download_progress', handler)
    await onceEvent('main_show', handler)
    expect(bridge.listen).toHaveBeenCalledWith('download_progress', handler)
    expect(bridge.once).toHaveBeenCalledWith('main_show', handler)
  })

  it('rejects with a text when the page runs without the bridge', async () => {
    await expect(invoke('is_start')).rejects.toBe(NO_BRIDGE)
    await expect(listenEvent('main_show', () => {})).rejects.toBe(NO_BRIDGE)
    await expect(onceEvent('main_show', () => {})).rejects.toBe(NO_BRIDGE)
  })
})

describe('command wrappers', () => {
  it.each([
    ['is_start', undefined, {}],
    ['version_data', undefined, {}],
    [
      'setting_save',
      { downloadPath: 'D:/x', speedLimit: 1, speedLimitValue: 5 },
      { downloadPath: 'D:/x', speedLimit: 1, speedLimitValue: 5 },
    ],
    ['download_start_smart', { appId: 7, needLaunch: true }, { appId: 7, needLaunch: true }],
  ])('%s sends its own name', async (name, args, sent) => {
    const bridge = installBridge()
    await backend[name](args)
    expect(bridge.invoke).toHaveBeenCalledWith(name, sent)
  })

  it('open_url sends the URL text as {url}', async () => {
    const bridge = installBridge()
    await backend.open_url('https://example.test/a')
    expect(bridge.invoke).toHaveBeenCalledWith('open_url', { url: 'https://example.test/a' })
  })
})
