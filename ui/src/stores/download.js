// The download list every page shows, kept by the back end's events:
// "download_progress" patches entries in (by app_id, order kept, new ones at
// the end), "download_delete" takes entries out. The frame replaces the whole
// list with download_data on every change of section; that reply is the
// authority, the events only patch between two replacements. Every change
// assigns a new array, so a watcher of `list` sees each update once.
//
// The list is shallow: entries are read, never changed in place, so they are
// kept as the back end sent them rather than wrapped one by one on each read;
// the buttons find their entry through one index built per new list.
//
// The subscriptions are made once, when this module is first loaded (the
// frame and the catalogue pages load it; the settings page does not).
import { computed, shallowReactive } from 'vue'

import { listenEvent } from '../api/backend.js'
import { getAppName } from '../utils/app_name.js'
import { createNamedHandOn } from '../utils/install_error.js'
import { quietly } from '../utils/quietly.js'
import { isActiveDownload } from './download_states.js'

export { DOWNLOAD_STATUS, INSTALL_STATUS, isActiveDownload, isUnfinishedDownload } from './download_states.js'

export const downloadStore = shallowReactive({ list: [] })

export function useDownloadStore() {
  return downloadStore
}

const entriesById = computed(() => {
  const byId = new Map()
  for (const entry of downloadStore.list) if (!byId.has(entry.app_id)) byId.set(entry.app_id, entry)
  return byId
})

// The queued and running downloads of the current list.
export const activeDownloads = computed(() => downloadStore.list.filter(isActiveDownload))

// The first entry of the current list for an app id (strict equality), or
// undefined.
export function downloadEntry(appId) {
  return entriesById.value.get(appId)
}

export function mergeProgress(list, payload) {
  if (!Array.isArray(payload)) return list
  if (list.length === 0) return payload
  const next = list.slice()
  for (const item of payload) {
    const at = next.findIndex((entry) => entry.app_id === item.app_id)
    if (at >= 0) next[at] = item
    else next.push(item)
  }
  return next
}

export function removeDeleted(list, ids) {
  if (!Array.isArray(ids) || ids.length === 0) return list
  return list.filter((entry) => !ids.includes(entry.app_id))
}

export function subscribeDownloadEvents(listen = listenEvent, target = globalThis.window, lookupName = getAppName) {
  const report = (error) => console.warn('[Download] 订阅失败:', error)
  // The dialog names the program that failed.
  const handOnInstallError = createNamedHandOn(
    (named) => target?.dispatchEvent(new CustomEvent('install-error-dialog', { detail: named })),
    { entryName: (appId) => downloadEntry(appId)?.app_name, lookupName },
  )
  quietly(
    listen('download_progress', (event) => {
      downloadStore.list = mergeProgress(downloadStore.list, event.payload)
    }),
    report,
  )
  quietly(
    listen('download_delete', (event) => {
      downloadStore.list = removeDeleted(downloadStore.list, event.payload)
    }),
    report,
  )
  quietly(
    listen('install_error', (event) => {
      console.log('[Install] 安装失败:', event.payload)
      handOnInstallError(event.payload)
    }),
    report,
  )
}

subscribeDownloadEvents()
