// Which one action a download button offers for an app, from its download
// record, the installed programs and the available updates. An update
// outranks every download state unless the record already holds the
// catalogue's current version. That version is the update's own: the
// catalogue record we have may be a cached copy from before the release,
// equal to the version already downloaded. Names are compared exactly.
//
// The catalogue record is asked for only where it can decide the state:
// without a download record (its name finds the installed program), or for
// an update that names no version of its own. A record otherwise decides
// alone. On pages whose apps are not in the local table every lookup is a
// catalogue request, answered one after another over a second or more; a
// button that waited for it would start its fade at its own moment, and the
// page would repaint all that time instead of once for 0.3 s. Nor does a
// failed lookup then hide a running download.
import { lookupApp } from '../../stores/app_lookup.js'
import { downloadStore } from '../../stores/download.js'
import { DOWNLOAD_STATUS, INSTALL_STATUS } from '../../stores/download_states.js'
import { programStore } from '../../stores/program.js'

export const BUTTON_STATES = ['start', 'update', 'progress', 'resume', 'install', 'installing', 'open', '']

function currentInputs() {
  return { downloads: downloadStore.list, programs: programStore.list, lookup: lookupApp }
}

export function statusFrom({ record, app, programs, update }) {
  const installed = (name) => programs.some((program) => program.name === name)
  const hasUpdate = update != null
  const currentVersion = update?.version || app?.version_name
  if (record) {
    if (hasUpdate && currentVersion !== record.app_version_name) return 'update'
    switch (record.status) {
      case DOWNLOAD_STATUS.queued:
      case DOWNLOAD_STATUS.downloading:
        return 'progress'
      case DOWNLOAD_STATUS.paused:
      case DOWNLOAD_STATUS.failed:
        return 'resume'
      case DOWNLOAD_STATUS.completed:
        if (record.install_status === INSTALL_STATUS.installing) return 'installing'
        if (record.install_status === INSTALL_STATUS.installed && installed(record.install_program)) return 'open'
        return 'install'
      default:
        return ''
    }
  }
  if (hasUpdate) return 'update'
  return installed(app?.app_name) ? 'open' : 'start'
}

function needsCatalogueRecord(record, update) {
  return !record || (update != null && !update.version)
}

export async function calcDownloadStatus(appId, inputs = currentInputs()) {
  if (appId === 0) return ''
  const { downloads, programs, lookup } = inputs
  const update = programs.find((program) => program.update != null && program.update.app_id === appId)?.update
  const record = downloads.find((entry) => entry.app_id === appId)
  const app = needsCatalogueRecord(record, update) ? await lookup(appId) : null
  return statusFrom({ record, app, programs, update })
}

// The progress a button draws: -1 without a record, else 0..100. The bytes
// are scaled before the division: done / size * 100 rounds below the whole
// number it should be (29 MiB of 100 MiB gave 28.999..., so 28 %).
export function downloadPercent(record) {
  if (!record) return -1
  const done = Number(record.downloaded ?? 0)
  const size = Number(record.size ?? 0)
  if (size <= 0 || done < 0) return 0
  if (done >= size) return 100
  return Math.min(Math.max(Math.floor((done * 100) / size), 0), 100)
}
