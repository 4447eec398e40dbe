import { describe, expect, it, vi } from 'vitest'

import {
  createRecordLoader,
  createSubscription,
  defaultRecord,
  screenshotUrls,
  stripSlides,
} from '../../src/pages/model/detail_record.js'

function loaderWith(route) {
  const pending = {}
  const shown = []
  const flags = []
  const loader = createRecordLoader({
    appData: vi.fn((id) => new Promise((resolve, reject) => (pending[id] = { resolve, reject }))),
    routeId: () => route.id,
    show: (record) => shown.push(record.app_id),
    loading: (flag) => flags.push(flag),
  })
  return { loader, pending, shown, flags }
}

describe('detail record loads', () => {
  it('shows the reply and clears the overlay', async () => {
    const route = { id: '7' }
    const { loader, pending, shown, flags } = loaderWith(route)
    const done = loader.Load()
    pending[7].resolve({ app_id: 7 })
    await done
    expect([shown, flags]).toEqual([[7], [true, false]])
  })

  it('drops a slow reply for app A that arrives under /detail/B, leaving B its overlay', async () => {
    const route = { id: '1' }
    const { loader, pending, shown, flags } = loaderWith(route)
    const a = loader.Load()
    route.id = '2'
    const b = loader.Load()
    pending[1].resolve({ app_id: 1 })
    await a
    expect([shown, flags]).toEqual([[], [true, true]])
    pending[2].resolve({ app_id: 2 })
    await b
    expect([shown, flags]).toEqual([[2], [true, true, false]])
  })

  it('drops a reply whose route changed though no new load started yet', async () => {
    const route = { id: '1' }
    const { loader, pending, shown, flags } = loaderWith(route)
    const a = loader.Load()
    route.id = '3'
    pending[1].resolve({ app_id: 1 })
    await a
    expect([shown, flags]).toEqual([[], [true]])
  })

  it('a failure keeps the record shown and clears the overlay', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const route = { id: 'x' }
    const { loader, pending, shown, flags } = loaderWith(route)
    const done = loader.Load()
    pending.NaN.reject('invalid args')
    await done
    expect([shown, flags]).toEqual([[], [true, false]])
  })

  it.each([
    ['the shown app', { app_id: 5 }, 5, '5', true],
    ['another app', { app_id: 6 }, 5, '5', false],
    ['the shown app after the route moved on', { app_id: 5 }, 5, '6', false],
  ])('an update event for %s is shown: %s', (_name, payload, shownId, routeId, expected) => {
    const { loader, shown } = loaderWith({ id: routeId })
    expect(loader.Update(payload, shownId)).toBe(expected)
    expect(shown).toEqual(expected ? [payload.app_id] : [])
  })
})

describe('screenshots', () => {
  it.each([
    [0, ['', '', '']],
    [2, ['u1', 'u2', '']],
    [5, ['u1', 'u2', 'u3', 'u4', 'u5']],
  ])('%i screenshots make the strip %j', (count, expected) => {
    const record = {
      snapshots: { screenshot: Array.from({ length: count }, (_, i) => ({ snapshot_url: `u${i + 1}` })) },
    }
    expect(stripSlides(screenshotUrls(record))).toEqual(expected)
  })

  it('the default record has no screenshots', () => {
    const record = defaultRecord()
    expect(screenshotUrls(record)).toEqual([])
    expect([record.app_id, record.size, record.description]).toEqual([0, 0, ''])
  })
})

describe('app_data_update subscription', () => {
  it('ended while still being set up, it is ended as soon as it is in place', async () => {
    let place
    const stop = vi.fn()
    const listen = vi.fn(() => new Promise((resolve) => (place = () => resolve(stop))))
    const sub = createSubscription(listen, 'app_data_update', () => {})
    sub.end()
    await Promise.resolve()
    place()
    await sub.ready
    expect(stop).toHaveBeenCalledTimes(1)
  })

  it('ended after setup, it is ended once', async () => {
    const stop = vi.fn()
    const sub = createSubscription(
      async () => stop,
      'app_data_update',
      () => {},
    )
    await sub.ready
    sub.end()
    sub.end()
    expect(stop).toHaveBeenCalledTimes(1)
  })
})
