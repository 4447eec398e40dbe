import { afterEach, describe, expect, it, vi } from 'vitest'

import {
  RANKING_CODES,
  createRecommendData,
  loadBannerList,
  loadRanking,
  rankingRows,
  tintBannerList,
} from '../src/pages/recommend/recommend_data.js'

function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

afterEach(() => vi.restoreAllMocks())

describe('ranking columns', () => {
  it('keep positions 1, 2, 3 when group 3 answers first', async () => {
    const waits = Object.fromEntries(RANKING_CODES.map((c) => [c, deferred()]))
    const fetch = vi.fn(({ componentCode }) => waits[componentCode].promise)
    const state = createRecommendData()
    const done = loadRanking(state, fetch)
    expect(fetch.mock.calls.map((c) => c[0])).toEqual(
      RANKING_CODES.map((componentCode) => ({ componentCode, size: 10, page: 1 })),
    )
    waits.HomeDownloadRankingGroup3.resolve({ component_code: 'HomeDownloadRankingGroup3' })
    await Promise.resolve()
    await Promise.resolve()
    expect(state.ranking.map((r) => r?.component_code ?? null)).toEqual([null, null, 'HomeDownloadRankingGroup3'])
    waits.HomeDownloadRankingGroup1.resolve({ component_code: 'HomeDownloadRankingGroup1' })
    waits.HomeDownloadRankingGroup2.resolve({ component_code: 'HomeDownloadRankingGroup2' })
    await done
    expect(state.ranking.map((r) => r.component_code)).toEqual(RANKING_CODES)
  })

  it('a failed group is logged and leaves its column empty', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const state = createRecommendData()
    await loadRanking(state, async ({ componentCode }) => {
      if (componentCode === 'HomeDownloadRankingGroup2') throw '没有数据'
      return { component_code: componentCode }
    })
    expect(state.ranking[1]).toBeNull()
    expect(state.ranking[2].component_code).toBe('HomeDownloadRankingGroup3')
    expect(warn).toHaveBeenCalledWith('获取下载排行数据失败:', '没有数据')
  })

  it('shows four rows of a longer list', () => {
    const record = { component_data: Array.from({ length: 10 }, (_, i) => ({ app_id: i })) }
    expect(rankingRows(record).map((e) => e.app_id)).toEqual([0, 1, 2, 3])
    expect(rankingRows(null)).toEqual([])
  })
})

describe('banner lists', () => {
  it('keep the whole reply, not cut to the size', async () => {
    const state = createRecommendData()
    const entries = Array.from({ length: 5 }, (_, i) => ({ app_id: i }))
    await loadBannerList(state, 'banner', 'HomeHotRecommendBanner', async () => ({ component_data: entries }))
    expect(state.banner).toHaveLength(5)
  })

  it('a failure leaves the list empty', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const state = createRecommendData()
    await loadBannerList(state, 'cards', 'HomeHotRecommendBannerRight', async () => {
      throw 'x'
    })
    expect(state.cards).toEqual([])
  })

  it('colours land on their entries', async () => {
    const state = createRecommendData()
    state.banner = [{ image_url: 'a' }, { image_url: 'b' }]
    await tintBannerList(state, 'banner', async (url) => (url === 'a' ? '#111111' : '#222222'))
    expect(state.banner.map((e) => e.bg)).toEqual(['#111111', '#222222'])
  })

  it('a colour that arrives after its list was replaced is dropped', async () => {
    const state = createRecommendData()
    state.banner = [{ image_url: 'a' }]
    const old = state.banner[0]
    const wait = deferred()
    const done = tintBannerList(state, 'banner', () => wait.promise)
    state.banner = [{ image_url: 'a' }]
    wait.resolve('#123456')
    await done
    expect(old.bg).toBeUndefined()
    expect(state.banner[0].bg).toBeUndefined()
  })

  it('no colour (a picture that never loaded) stores nothing; a failure warns', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const state = createRecommendData()
    state.banner = [{ image_url: 'a' }, { image_url: 'b' }]
    await tintBannerList(state, 'banner', async (url) => {
      if (url === 'b') throw new Error('x')
      return null
    })
    expect(state.banner.map((e) => 'bg' in e)).toEqual([false, false])
    expect(warn).toHaveBeenCalledWith('获取图片主颜色失败:', expect.any(Error))
  })
})
