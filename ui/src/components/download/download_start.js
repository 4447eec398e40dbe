// Starting a download from a button: refresh the app's record in the back
// end (app_data), then the smart start. The smart start deletes a partial
// file and begins again, so a second click before the first start has
// settled must not send another: one start is in flight per app id, and a
// repeated call gets the running one. Failures show a toast and never reject.
import { ElMessage } from 'element-plus/es/components/message/index.mjs'
import 'element-plus/es/components/message/style/css.mjs'

import { app_data, download_start_smart } from '../../api/backend.js'
import { forgetApp } from '../../stores/app_lookup.js'

export const START_FAILED_PREFIX = '下载失败: '

const starting = new Map()

export function isStarting(appId) {
  return starting.has(appId)
}

export function downloadWithLatestData(
  { app_id, need_launch },
  { backend = { app_data, download_start_smart }, toast = (text) => ElMessage.error(text) } = {},
) {
  const running = starting.get(app_id)
  if (running) return running
  forgetApp(app_id)
  const start = (async () => {
    try {
      await backend.app_data({ appId: app_id })
      await backend.download_start_smart({ appId: app_id, needLaunch: need_launch })
    } catch (error) {
      toast(START_FAILED_PREFIX + String(error))
    } finally {
      starting.delete(app_id)
      forgetApp(app_id)
    }
  })()
  starting.set(app_id, start)
  return start
}
