// Data of the recommend page's showcase that is not a plain section: the
// banner lists (whole component lists, not cut to a size), their colours,
// and the three ranking columns.
//
// Replies come back in any order; each writes only its own place (the
// ranking keeps its columns in fixed positions). A colour that arrives for a
// banner entry no longer in its list is dropped.
import { reactive } from 'vue'

import { component_data } from '../../api/backend.js'
import { entriesOf } from '../../components/section/use_component.js'
import { shownEntries } from '../../utils/answer_bound.js'

export const BANNER_CODE = 'HomeHotRecommendBanner'
export const BANNER_CARDS_CODE = 'HomeHotRecommendBannerRight'
const BANNER_SIZE = 3
export const RANKING_CODES = ['HomeDownloadRankingGroup1', 'HomeDownloadRankingGroup2', 'HomeDownloadRankingGroup3']
export const RANKING_SHOWN = 4

export function createRecommendData() {
  return reactive({ banner: [], cards: [], ranking: [null, null, null] })
}

// Fills state[key] with the whole entry list of `code` (within the bound of
// one answer, answer_bound.js); a failure is logged, noted with the page's
// failures (unless the list is only empty) and leaves the list empty.
export async function loadBannerList(state, key, code, fetch = component_data, failures = null) {
  try {
    state[key] = shownEntries(entriesOf(await fetch({ componentCode: code, size: BANNER_SIZE, page: 1 })), BANNER_SIZE)
    failures?.note(code)
  } catch (error) {
    console.error('[Component]', code, error)
    failures?.note(code, error)
  }
}

// Asks for the colour of every entry of state[key]; a colour is stored only
// while its entry is still in the list the page shows.
export function tintBannerList(state, key, getColour) {
  const asked = state[key]
  return Promise.all(
    asked.map(async (entry) => {
      try {
        const colour = await getColour(entry.image_url)
        if (colour && state[key].includes(entry)) entry.bg = colour
      } catch (error) {
        console.warn('获取图片主颜色失败:', error)
      }
    }),
  )
}

export function loadRanking(state, fetch = component_data, failures = null) {
  return Promise.all(
    RANKING_CODES.map(async (code, column) => {
      try {
        state.ranking[column] = await fetch({ componentCode: code, size: 10, page: 1 })
        failures?.note(code)
      } catch (error) {
        console.warn('获取下载排行数据失败:', error)
        failures?.note(code, error)
      }
    }),
  )
}

export function rankingRows(record) {
  return entriesOf(record).slice(0, RANKING_SHOWN)
}
