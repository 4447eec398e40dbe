import { describe, expect, it, vi } from 'vitest'

import { PAGE_SIZE, createPagedList } from '../../src/pages/model/paging.js'

// A request whose replies the test hands out one by one, in any order.
function controlledRequest() {
  const calls = []
  const request = vi.fn((param) => new Promise((resolve, reject) => calls.push({ param, resolve, reject })))
  return { request, calls }
}

const entries = (from, count) => Array.from({ length: count }, (_, i) => ({ app_id: from + i }))
const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('page sizes', () => {
  it('are 24 per category page, 10 per more and search page, 12 for the guesses', () => {
    expect(PAGE_SIZE).toEqual({ category: 24, more: 10, search: 10, guess: 12 })
  })
})

describe('paged list', () => {
  it('asks page 1, then page after page, storing each at its position', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2, query: 7 })
    list.Init()
    expect(list.loading).toBe(true)
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore()
    calls[1].resolve(entries(3, 2))
    await flush()
    expect(calls.map((c) => c.param)).toEqual([
      { size: 2, page: 1, query: 7 },
      { size: 2, page: 2, query: 7 },
    ])
    expect(list.list).toEqual([entries(1, 2), entries(3, 2)])
    expect(list.entries.map((e) => e.app_id)).toEqual([1, 2, 3, 4])
    expect([list.param.page, list.loading, list.end]).toEqual([2, false, false])
  })

  it('ignores LoadMore before and during the first load, and while a page is loading', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2 })
    await list.LoadMore()
    list.Init()
    list.LoadMore()
    expect(calls).toHaveLength(1)
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore()
    list.LoadMore()
    list.LoadMore()
    expect(calls).toHaveLength(2)
  })

  it.each([
    ['an empty page', []],
    ['a short page', entries(3, 1)],
  ])('ends paging at %s, so further scrolls ask for nothing', async (_name, reply) => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2 })
    list.Init()
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore()
    calls[1].resolve(reply)
    await flush()
    expect(list.end).toBe(true)
    list.LoadMore()
    expect(calls).toHaveLength(2)
    expect(list.entries).toHaveLength(2 + reply.length)
  })

  it('a short first page is the last one', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 10 })
    list.Init()
    calls[0].resolve(entries(1, 3))
    await flush()
    list.LoadMore()
    expect([calls.length, list.end]).toEqual([1, true])
  })

  it('a failed further page ends paging and keeps the pages shown', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2 })
    list.Init()
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore()
    calls[1].reject('没有数据')
    await flush()
    expect([list.end, list.loading, list.entries.length, list.param.page]).toEqual([true, false, 2, 1])
  })

  it.each([
    [true, []],
    [false, [entries(1, 2)]],
  ])('a failed first page with clearOnFailure %s leaves %j', async (clearOnFailure, expected) => {
    const { request, calls } = controlledRequest()
    const onFirstFailure = vi.fn()
    const list = createPagedList({ request, size: 2, clearOnFailure, onFirstFailure })
    list.Init()
    calls[0].resolve(entries(1, 2))
    await flush()
    list.Init()
    calls[1].reject('没有数据')
    await flush()
    expect(list.list).toEqual(expected)
    expect([list.end, list.loading]).toEqual([true, false])
    expect(onFirstFailure).toHaveBeenCalledWith('没有数据')
  })

  it('a LoadMore reply that arrives after a new Init is dropped and leaves the loading flag alone', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2, query: 'a' })
    list.Init()
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore() // page 2 of "a", still running
    list.Init('b') // the user searched again
    calls[1].resolve(entries(100, 2)) // stale page 2 of "a"
    await flush()
    expect(list.loading).toBe(true)
    expect(list.list).toEqual([entries(1, 2)])
    expect(list.param).toEqual({ size: 2, page: 1, query: 'b' })
    calls[2].resolve(entries(50, 2))
    await flush()
    expect(list.list).toEqual([entries(50, 2)])
    expect(list.loading).toBe(false)
  })

  it('a stale failure neither ends nor unloads the restarted list', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 2 })
    list.Init()
    calls[0].resolve(entries(1, 2))
    await flush()
    list.LoadMore()
    list.Init(3)
    calls[1].reject('网络错误')
    await flush()
    expect([list.end, list.loading]).toEqual([false, true])
  })

  it('of two overlapping first loads only the later one is shown, whatever order they answer in', async () => {
    const { request, calls } = controlledRequest()
    const onFirstPage = vi.fn()
    const list = createPagedList({ request, size: 2, query: 0, onFirstPage })
    list.Init(0)
    list.Init(5)
    calls[1].resolve(entries(500, 2))
    await flush()
    calls[0].resolve(entries(1, 2))
    await flush()
    expect(list.list).toEqual([entries(500, 2)])
    expect(onFirstPage).toHaveBeenCalledTimes(1)
    expect(list.loading).toBe(false)
  })

  it('reads entries from the reply through entriesOf', async () => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({
      request,
      size: 2,
      entriesOf: (reply) => reply.data.map((e) => ({ ...e, app_id: Number(e.app_id) })),
    })
    list.Init()
    calls[0].resolve({ data: [{ app_id: '7' }, { app_id: '8' }], total: 9 })
    await flush()
    expect(list.entries).toEqual([{ app_id: 7 }, { app_id: 8 }])
  })

  it.each([
    ['20,000 entries for a page of 10', 20000, 100],
    ['a few more than asked', 13, 13],
    ['exactly ten pages', 100, 100],
  ])('an answer of %s shows at most ten times the page size', async (_, count, shown) => {
    const { request, calls } = controlledRequest()
    const list = createPagedList({ request, size: 10 })
    list.Init()
    calls[0].resolve(entries(1, count))
    await flush()
    expect(list.entries).toHaveLength(shown)
    list.LoadMore()
    calls[1].resolve(entries(100000, count))
    await flush()
    expect(list.list[1]).toHaveLength(shown)
  })
})
