import { describe, expect, it } from 'vitest'

import { createLatestRequest } from '../src/utils/latest_request.js'

describe('createLatestRequest', () => {
  it('keeps only the last begun ticket the latest; a joined request shares it', () => {
    const requests = createLatestRequest()
    const first = requests.begin()
    expect(requests.isLatest(first)).toBe(true)
    const joined = requests.current()
    const second = requests.begin()
    expect([first, joined, second].map(requests.isLatest)).toEqual([false, false, true])
  })

  it('answers arriving out of order: only the newest request is applied', async () => {
    const requests = createLatestRequest()
    const applied = []
    const ask = async (answer, wait) => {
      const ticket = requests.begin()
      await wait
      if (requests.isLatest(ticket)) applied.push(answer)
    }
    let releaseOld
    const old = ask('old', new Promise((resolve) => (releaseOld = resolve)))
    await ask('new', Promise.resolve())
    releaseOld()
    await old
    expect(applied).toEqual(['new'])
  })

  it('counters are independent', () => {
    const a = createLatestRequest()
    const b = createLatestRequest()
    const ticket = a.begin()
    b.begin()
    b.begin()
    expect(a.isLatest(ticket)).toBe(true)
  })
})
