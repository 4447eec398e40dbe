import { describe, expect, it, vi } from 'vitest'

import { quietly } from '../src/utils/quietly.js'

describe('quietly', () => {
  it.each([
    // Each call is made inside its case: a rejection made while the table is
    // built would be unhandled until its case runs, and fail the whole run.
    ['a resolved call passes its value', () => Promise.resolve(7), 7, []],
    ['a plain value passes too', () => 'done', 'done', []],
    ['a rejection ends as nothing, told to the report', () => Promise.reject('网络错误'), undefined, [['网络错误']]],
  ])('%s', async (_, call, value, reported) => {
    const report = vi.fn()
    await expect(quietly(call(), report)).resolves.toBe(value)
    expect(report.mock.calls).toEqual(reported)
  })

  it('without a report a rejection is simply dropped', async () => {
    await expect(quietly(Promise.reject(new Error('gone')))).resolves.toBeUndefined()
  })
})
