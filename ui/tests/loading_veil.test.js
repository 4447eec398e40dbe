import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { VEIL_TIMEOUT_MS, startsVeiled, watchLoadingVeil } from '../src/api/loading_veil.js'

function fakeBackend({ isStart = Promise.resolve(false) } = {}) {
  const backend = {
    mainShow: null,
    onceEvent: vi.fn((name, handler) => {
      if (name === 'main_show') backend.mainShow = handler
      return Promise.resolve(() => {})
    }),
    is_start: vi.fn(() => isStart),
  }
  return backend
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('loading veil', () => {
  it.each([
    [{ pathname: '/', search: '', hash: '' }, true],
    [{ pathname: '/setting', search: '', hash: '' }, false],
    [{ pathname: '/ai', search: '', hash: '' }, false],
    [{ pathname: '/', search: '?x=1', hash: '' }, false],
    [{ pathname: '/', search: '', hash: '#a' }, false],
  ])('starts veiled at %o: %s', (location, veiled) => {
    expect(startsVeiled(location)).toBe(veiled)
  })

  it('lifts once on main_show', async () => {
    const backend = fakeBackend()
    const lift = vi.fn()
    watchLoadingVeil({ backend, setTimer: setTimeout, lift })
    await vi.advanceTimersByTimeAsync(100)
    expect(lift).not.toHaveBeenCalled()
    backend.mainShow({ event: 'main_show', payload: null })
    await vi.advanceTimersByTimeAsync(VEIL_TIMEOUT_MS)
    expect(lift).toHaveBeenCalledTimes(1)
  })

  it('lifts when is_start answers true', async () => {
    const backend = fakeBackend({ isStart: Promise.resolve(true) })
    const lift = vi.fn()
    watchLoadingVeil({ backend, setTimer: setTimeout, lift })
    await vi.advanceTimersByTimeAsync(0)
    expect(lift).toHaveBeenCalledTimes(1)
  })

  it('lifts after 5 s when nothing else comes, and not before', async () => {
    const backend = fakeBackend({ isStart: Promise.reject('not built yet: is_start') })
    const lift = vi.fn()
    watchLoadingVeil({ backend, setTimer: setTimeout, lift })
    await vi.advanceTimersByTimeAsync(VEIL_TIMEOUT_MS - 1)
    expect(lift).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(lift).toHaveBeenCalledTimes(1)
  })
})
