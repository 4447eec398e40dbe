import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { createButtonState, STATE_DELAY_MS } from '../src/components/download/button_state.js'
import { calcDownloadStatus, downloadPercent } from '../src/components/download/download_status.js'
import { downloadWithLatestData, isStarting } from '../src/components/download/download_start.js'
import { forgetAllApps, lookupApp, LOOKUP_TTL_MS, subscribeLookupInvalidation } from '../src/stores/app_lookup.js'
import { DOWNLOAD_STATUS as S, INSTALL_STATUS as I } from '../src/stores/download_states.js'

const APP = 7
const app = { app_id: APP, app_name: 'Editor', version_name: '2.0' }
const record = (status, install_status = I.notInstalled, extra = {}) => ({
  app_id: APP,
  status,
  install_status,
  install_program: 'Editor',
  app_version_name: '1.0',
  ...extra,
})
const installed = (name = 'Editor', update = null) => ({ name, update })
const updatable = installed('Editor', { app_id: APP })

describe('calcDownloadStatus', () => {
  it.each([
    ['no record, nothing installed', null, [], 'start', true],
    ['no record, installed under the catalogue name', null, [installed()], 'open', true],
    ['no record, installed under another case', null, [installed('editor')], 'start', true],
    ['no record, updatable', null, [updatable], 'update', true],
    ['queued', record(S.queued), [], 'progress', false],
    ['running', record(S.downloading), [], 'progress', false],
    ['paused', record(S.paused), [], 'resume', false],
    ['failed', record(S.failed), [], 'resume', false],
    ['complete, not installed', record(S.completed, I.notInstalled), [], 'install', false],
    ['complete, installing', record(S.completed, I.installing), [], 'installing', false],
    ['complete, installed and present', record(S.completed, I.installed), [installed()], 'open', false],
    ['complete, installed but gone', record(S.completed, I.installed), [installed('Other')], 'install', false],
    ['complete, installation failed', record(S.completed, I.failed), [installed()], 'install', false],
    ['complete, unknown install state', record(S.completed, 9), [installed()], 'install', false],
    ['status 4 never shown', record(4), [], '', false],
    ['updatable, record of an older version, running', record(S.downloading), [updatable], 'update', true],
    ['updatable, record of an older version, installed', record(S.completed, I.installed), [updatable], 'update', true],
    [
      'updatable, record already of the current version',
      record(S.downloading, I.notInstalled, { app_version_name: '2.0' }),
      [updatable],
      'progress',
      true,
    ],
    ['update of another app', record(S.paused), [installed('Editor', { app_id: 8 })], 'resume', false],
    // The cached catalogue record may still be the old version the record holds.
    [
      'update newer than the cached app, installed record',
      record(S.completed, I.installed, { app_version_name: '2.0' }),
      [installed('Editor', { app_id: APP, version: '3.0' })],
      'update',
      false,
    ],
    [
      'update newer than the cached app, paused record',
      record(S.paused, I.notInstalled, { app_version_name: '2.0' }),
      [installed('Editor', { app_id: APP, version: '3.0' })],
      'update',
      false,
    ],
    [
      "record already of the update's version",
      record(S.completed, I.notInstalled, { app_version_name: '3.0' }),
      [installed('Editor', { app_id: APP, version: '3.0' })],
      'install',
      false,
    ],
  ])('%s', async (_, rec, programs, expected, asks) => {
    const lookup = vi.fn(() => Promise.resolve(app))
    const downloads = rec ? [{ app_id: 99, status: S.downloading }, rec] : [{ app_id: 99, status: S.downloading }]
    await expect(calcDownloadStatus(APP, { downloads, programs, lookup })).resolves.toBe(expected)
    // The catalogue record is asked for where it can decide the state, and only there.
    expect(lookup.mock.calls).toEqual(asks ? [[APP]] : [])
  })

  it('app id 0 has no state and asks nothing', async () => {
    const lookup = vi.fn()
    await expect(calcDownloadStatus(0, { downloads: [], programs: [], lookup })).resolves.toBe('')
    expect(lookup).not.toHaveBeenCalled()
  })

  it('rejects when a needed lookup fails; a download record decides without it', async () => {
    const lookup = () => Promise.reject('网络错误')
    await expect(calcDownloadStatus(APP, { downloads: [], programs: [], lookup })).rejects.toBe('网络错误')
    await expect(calcDownloadStatus(APP, { downloads: [record(S.downloading)], programs: [], lookup })).resolves.toBe(
      'progress',
    )
  })
})

describe('downloadPercent', () => {
  it.each([
    [undefined, -1],
    [{}, 0],
    [{ size: 0, downloaded: 50 }, 0],
    [{ size: 100, downloaded: -1 }, 0],
    [{ size: 100, downloaded: 0 }, 0],
    [{ size: 300, downloaded: 100 }, 33],
    [{ size: 100, downloaded: 99.9 }, 99],
    [{ size: 100 << 20, downloaded: 29 << 20 }, 29],
    [{ size: 100 << 20, downloaded: 57 << 20 }, 57],
    [{ size: 100, downloaded: 100 }, 100],
    [{ size: 100, downloaded: 250 }, 100],
  ])('%j -> %d', (rec, percent) => {
    expect(downloadPercent(rec)).toBe(percent)
  })
})

describe('the 100 ms rule', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it.each([
    ['installing', 0],
    ['open', 0],
    ['progress', STATE_DELAY_MS],
    ['resume', STATE_DELAY_MS],
    ['install', STATE_DELAY_MS],
    ['update', STATE_DELAY_MS],
    ['', STATE_DELAY_MS],
  ])('%s shows after %d ms', (state, delay) => {
    const show = vi.fn()
    const button = createButtonState(show)
    button.offer(state)
    if (delay) {
      vi.advanceTimersByTime(delay - 1)
      expect(show).not.toHaveBeenCalled()
      vi.advanceTimersByTime(1)
    }
    expect(show).toHaveBeenCalledWith(state)
  })

  it('a later state cancels a pending one; the last applied one changes nothing', () => {
    const show = vi.fn()
    const button = createButtonState(show)
    button.offer('progress')
    vi.advanceTimersByTime(50)
    button.offer('resume')
    vi.advanceTimersByTime(99)
    expect(show).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(show.mock.calls).toEqual([['resume']])
    button.offer('open')
    expect(show.mock.calls).toEqual([['resume'], ['open']])
    button.offer('progress')
    button.offer('start')
    vi.advanceTimersByTime(STATE_DELAY_MS)
    expect(show.mock.calls).toEqual([['resume'], ['open'], ['start']])
    button.offer('start')
    vi.advanceTimersByTime(STATE_DELAY_MS)
    expect(show.mock.calls).toEqual([['resume'], ['open'], ['start']])
  })

  it('a result equal to the shown state drops a stale pending one', () => {
    // A button mounted before its app id is known computes "" first; the real
    // "start" that follows within 100 ms must keep the button visible.
    const show = vi.fn()
    const button = createButtonState(show)
    button.offer('')
    vi.advanceTimersByTime(50)
    button.offer('start')
    expect(button.pending()).toBe(false)
    vi.advanceTimersByTime(1000)
    expect(show).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('after dispose a pending state is dropped and late results start no timer', () => {
    const show = vi.fn()
    const button = createButtonState(show)
    button.offer('progress')
    button.dispose()
    button.offer('resume')
    button.offer('open')
    vi.advanceTimersByTime(1000)
    expect(show).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('shared lookups', () => {
  afterEach(() => forgetAllApps())

  it('shares one answer per app for at most 10 s, and never keeps a failure', async () => {
    let now = 1000
    const fetch = vi.fn(({ appId }) => Promise.resolve({ app_id: appId }))
    const ask = (id) => lookupApp(id, { fetch, now: () => now })
    await Promise.all([ask(1), ask(1), ask(2)])
    expect(fetch).toHaveBeenCalledTimes(2)
    now += LOOKUP_TTL_MS - 1
    await ask(1)
    expect(fetch).toHaveBeenCalledTimes(2)
    now += 1
    await ask(1)
    expect(fetch).toHaveBeenCalledTimes(3)

    fetch.mockImplementationOnce(() => Promise.reject('网络错误'))
    await expect(ask(3)).rejects.toBe('网络错误')
    await expect(ask(3)).resolves.toEqual({ app_id: 3 })
  })

  it('drops the answer on app_data_update for that id, on program_update, and on a start', async () => {
    const handlers = {}
    subscribeLookupInvalidation((name, handler) => {
      handlers[name] = handler
      return Promise.resolve(() => {})
    })
    const fetch = vi.fn(({ appId }) => Promise.resolve({ app_id: appId }))
    const ask = (id) => lookupApp(id, { fetch })
    const asked = () => fetch.mock.calls.map(([args]) => args.appId)
    await ask(1)
    await ask(2)
    handlers.app_data_update({ payload: { app_id: 2 } })
    await ask(1)
    await ask(2)
    expect(asked()).toEqual([1, 2, 2])
    handlers.program_update({ payload: [] })
    await ask(1)
    await ask(2)
    expect(asked()).toEqual([1, 2, 2, 1, 2])
    await downloadWithLatestData(
      { app_id: 1, need_launch: true },
      { backend: { app_data: async () => ({}), download_start_smart: async () => null }, toast: () => {} },
    )
    await ask(1)
    await ask(2)
    expect(asked()).toEqual([1, 2, 2, 1, 2, 1])
  })
})

describe('downloadWithLatestData', () => {
  it('refreshes the record, then starts; one start in flight per app id', async () => {
    const sent = []
    let release
    const backend = {
      app_data: vi.fn(async (args) => sent.push(['app_data', args])),
      download_start_smart: vi.fn(
        (args) =>
          new Promise((resolve) => {
            sent.push(['download_start_smart', args])
            release = resolve
          }),
      ),
    }
    const first = downloadWithLatestData({ app_id: 5, need_launch: true }, { backend })
    const again = downloadWithLatestData({ app_id: 5, need_launch: true }, { backend })
    expect(again).toBe(first)
    expect(isStarting(5)).toBe(true)
    await vi.waitFor(() => expect(release).toBeTypeOf('function'))
    release(null)
    await first
    expect(isStarting(5)).toBe(false)
    expect(sent).toEqual([
      ['app_data', { appId: 5 }],
      ['download_start_smart', { appId: 5, needLaunch: true }],
    ])
    release = null
    const later = downloadWithLatestData({ app_id: 5, need_launch: true }, { backend })
    await vi.waitFor(() => expect(release).toBeTypeOf('function'))
    release(null)
    await later
    expect(backend.download_start_smart).toHaveBeenCalledTimes(2)
  })

  it.each([
    ['app_data', { app_data: () => Promise.reject('网络错误'), download_start_smart: vi.fn() }, '下载失败: 网络错误'],
    [
      'download_start_smart',
      { app_data: async () => ({}), download_start_smart: () => Promise.reject('No data') },
      '下载失败: No data',
    ],
  ])('a failing %s shows the toast and resolves', async (_, backend, text) => {
    const toast = vi.fn()
    await expect(downloadWithLatestData({ app_id: 6, need_launch: true }, { backend, toast })).resolves.toBeUndefined()
    expect(toast.mock.calls).toEqual([[text]])
    if (vi.isMockFunction(backend.download_start_smart)) expect(backend.download_start_smart).not.toHaveBeenCalled()
  })
})
