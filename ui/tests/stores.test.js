import { afterEach, describe, expect, it, vi } from 'vitest'
import { toRaw } from 'vue'

import {
  activeDownloads,
  DOWNLOAD_STATUS,
  downloadStore,
  INSTALL_STATUS,
  isUnfinishedDownload,
  mergeProgress,
  removeDeleted,
  subscribeDownloadEvents,
} from '../src/stores/download.js'
import { namesChanged, programStore, replacePrograms, useUpdatablePrograms } from '../src/stores/program.js'
import { NAME_LOOKUP_BOUND_MS, namedInstallError } from '../src/utils/install_error.js'

const rec = (app_id, status = DOWNLOAD_STATUS.downloading) => ({ app_id, status })

afterEach(() => {
  downloadStore.list = []
  programStore.list = []
})

describe('download store', () => {
  it('names the codes the back end stores and sends, and none can be changed', () => {
    expect(DOWNLOAD_STATUS).toEqual({ queued: 0, downloading: 1, paused: 2, completed: 3, failed: 5 })
    expect(INSTALL_STATUS).toEqual({ notInstalled: 0, installing: 1, installed: 2, failed: 3 })
    expect(Object.isFrozen(DOWNLOAD_STATUS) && Object.isFrozen(INSTALL_STATUS)).toBe(true)
  })

  it('counts queued and running downloads as active; paused ones are unfinished too', () => {
    const codes = [...Object.values(DOWNLOAD_STATUS), 4]
    downloadStore.list = codes.map((status, at) => rec(at, status))
    expect(activeDownloads.value.map((e) => e.status)).toEqual([0, 1])
    expect(downloadStore.list.filter(isUnfinishedDownload).map((e) => e.status)).toEqual([0, 1, 2])
  })

  it('takes the first progress whole, appends new ids, replaces known ones in place', () => {
    let list = []
    const first = [rec(1)]
    list = mergeProgress(list, first)
    expect(list).toBe(first)
    list = mergeProgress(list, [rec(2)])
    expect(list.map((e) => e.app_id)).toEqual([1, 2])
    const before = list
    list = mergeProgress(list, [rec(1, DOWNLOAD_STATUS.paused)])
    expect(list).not.toBe(before)
    expect(list).toEqual([rec(1, DOWNLOAD_STATUS.paused), rec(2)])
  })

  it.each([
    ['empty payload keeps the very array', [], true, [1, 2]],
    ['unknown id gives a new array with the same entries', [9], false, [1, 2]],
    ['known id is removed', [1], false, [2]],
    ['not an array changes nothing', null, true, [1, 2]],
  ])('delete: %s', (_, ids, same, left) => {
    const list = [rec(1), rec(2)]
    const next = removeDeleted(list, ids)
    expect(next === list).toBe(same)
    expect(next.map((e) => e.app_id)).toEqual(left)
  })

  it('the events patch the store and install_error becomes a DOM event', async () => {
    const handlers = {}
    const listen = (name, handler) => {
      handlers[name] = handler
      return Promise.resolve(() => {})
    }
    const target = new EventTarget()
    const seen = vi.fn()
    target.addEventListener('install-error-dialog', (event) => seen(event.detail))
    subscribeDownloadEvents(listen, target)
    handlers.download_progress({ payload: [rec(1), rec(2)] })
    handlers.download_progress({ payload: [rec(3)] })
    handlers.download_delete({ payload: [2] })
    expect(downloadStore.list.map((e) => e.app_id)).toEqual([1, 3])
    const payload = { app_id: 1, error_type: 'x', message: 'm', action: 'retry' }
    handlers.install_error({ payload })
    await vi.waitFor(() => expect(seen).toHaveBeenCalledWith({ ...payload, app_name: '' }))
  })

  it('names every install failure, in the order they came, from the list or else the catalogue', async () => {
    const handlers = {}
    const listen = (name, handler) => {
      handlers[name] = handler
      return Promise.resolve(() => {})
    }
    const target = new EventTarget()
    const seen = []
    target.addEventListener('install-error-dialog', (event) => seen.push(event.detail))
    let answer
    const lookupName = vi.fn(() => new Promise((resolve) => (answer = resolve)))
    subscribeDownloadEvents(listen, target, lookupName)
    handlers.download_progress({ payload: [{ ...rec(2), app_name: '列表里的应用' }] })
    const failure = (app_id, message) => ({ app_id, error_type: 'interrupted', message, action: 'retry' })
    // The first failure's name is looked up; the second's is at hand, and waits.
    handlers.install_error({ payload: failure(1, '第一个') })
    handlers.install_error({ payload: failure(2, '第二个') })
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(seen).toEqual([])
    answer('目录里的应用')
    await vi.waitFor(() => expect(seen).toHaveLength(2))
    expect(seen.map((d) => [d.app_name, d.message])).toEqual([
      ['目录里的应用', '第一个'],
      ['列表里的应用', '第二个'],
    ])
    expect(lookupName).toHaveBeenCalledTimes(1)
  })

  it('shows a failure without the name when the catalogue does not answer for it', async () => {
    vi.useFakeTimers()
    try {
      const named = namedInstallError(
        { app_id: 9, message: 'm' },
        { entryName: () => undefined, lookupName: () => new Promise(() => {}) },
      )
      await vi.advanceTimersByTimeAsync(NAME_LOOKUP_BOUND_MS)
      expect(await named).toEqual({ app_id: 9, message: 'm', app_name: '' })
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('program store', () => {
  const p = (name, version = '1', update = null) => ({ name, version, update })

  it.each([
    ['same names, new version', [p('a'), p('b')], [p('a', '2'), p('b')], false],
    ['renamed', [p('a')], [p('a2')], true],
    ['added', [p('a')], [p('a'), p('b')], true],
    ['removed', [p('a'), p('b')], [p('b')], true],
    ['reordered', [p('a'), p('b')], [p('b'), p('a')], false],
    ['names differ in case', [p('a')], [p('A')], true],
  ])('%s: program-list-changed %s', (_, before, after, changed) => {
    expect(namesChanged(before, after)).toBe(changed)
    programStore.list = before
    const target = new EventTarget()
    const fired = vi.fn()
    target.addEventListener('program-list-changed', fired)
    replacePrograms(after, target)
    expect(toRaw(programStore.list)).toBe(after)
    expect(fired).toHaveBeenCalledTimes(changed ? 1 : 0)
  })

  it('updatable programs are those with an update', () => {
    programStore.list = [p('a'), p('b', '1', { app_id: 7 })]
    expect(useUpdatablePrograms().value.map((x) => x.name)).toEqual(['b'])
  })
})
