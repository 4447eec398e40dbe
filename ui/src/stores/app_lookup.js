// Shared answers of app_data_get_cache for the download buttons. For an app
// missing from the local table that command asks the catalogue and stores
// nothing, so without sharing every mounted button would send a catalogue
// request on every download event.
//
// One answer per app id is kept for at most 10 s and shared by every
// computation that asks meanwhile (an unanswered request is shared too).
// It is dropped at once when the back end reports a newer record for the id
// ("app_data_update"), when the installed programs change ("program_update"),
// and when a download of the id starts, so a stale version never shows
// "update" in place of "progress". Failures are not kept.
import { app_data_get_cache, listenEvent } from '../api/backend.js'
import { quietly } from '../utils/quietly.js'

export const LOOKUP_TTL_MS = 10_000

const answers = new Map()

export function lookupApp(appId, { fetch = app_data_get_cache, now = Date.now } = {}) {
  const kept = answers.get(appId)
  if (kept && now() - kept.at < LOOKUP_TTL_MS) return kept.promise
  const entry = { at: now(), promise: null }
  entry.promise = Promise.resolve()
    .then(() => fetch({ appId }))
    .catch((error) => {
      if (answers.get(appId) === entry) answers.delete(appId)
      throw error
    })
  answers.set(appId, entry)
  return entry.promise
}

export function forgetApp(appId) {
  answers.delete(appId)
}

export function forgetAllApps() {
  answers.clear()
}

export function subscribeLookupInvalidation(listen = listenEvent) {
  quietly(listen('app_data_update', (event) => forgetApp(event.payload?.app_id)))
  quietly(listen('program_update', () => forgetAllApps()))
}

subscribeLookupInvalidation()
