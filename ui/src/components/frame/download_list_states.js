// The download list's button states: on every replacement of the list,
// `calcDownloadStatus` runs for each entry one after another, and the
// complete new map replaces the old one at the end. A failing entry ends the
// pass and the previous map stays; a pass that a newer one overtook is
// dropped, so an older list never overwrites a newer one's states.
import { DOWNLOAD_STATUS, isUnfinishedDownload } from '../../stores/download_states.js'
import { createLatestRequest } from '../../utils/latest_request.js'

export function createStatePasses(calc, apply) {
  const passes = createLatestRequest()
  return async function run(list) {
    const ticket = passes.begin()
    const states = {}
    try {
      for (const entry of list) states[entry.app_id] = await calc(entry.app_id)
    } catch (error) {
      console.warn('[DownloadList] 状态计算失败:', error)
      return false
    }
    if (!passes.isLatest(ticket)) return false
    apply(states)
    return true
  }
}

export const stateOf = (states, appId) => states[appId] ?? 'start'

// The one text line of a row.
export function rowLine(entry, state, formatSize) {
  if (state === 'installing') return { kind: 'installing', text: '正在安装中...' }
  if (isUnfinishedDownload(entry)) {
    const sizes = `${formatSize(entry.downloaded)} / ${formatSize(entry.size)}`
    const speed = entry.status === DOWNLOAD_STATUS.downloading ? `${formatSize(entry.speed, 1, 'KB')}/s` : ''
    return { kind: 'sizes', text: sizes, speed }
  }
  if (entry.status === DOWNLOAD_STATUS.completed) return { kind: 'done', text: '下载完成' }
  if (entry.status === DOWNLOAD_STATUS.failed) return { kind: 'error', text: entry.error ?? '' }
  return { kind: 'none', text: '' }
}

export function barPercent(entry) {
  if (!(entry.size > 0)) return 0
  return Math.min(Math.max((entry.downloaded / entry.size) * 100, 0), 100)
}
