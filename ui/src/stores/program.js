// The installed programs, replaced whole by every "program_update" (the frame
// asks for the first with program_init). When a program name appears or
// disappears, window gets "program-list-changed", which the download buttons
// use to recompute; a change of version, icon or update alone does not raise
// it (watchers of the list still see the new array). The list is shallow:
// programs are read, never changed in place.
import { computed, shallowReactive } from 'vue'

import { listenEvent } from '../api/backend.js'
import { quietly } from '../utils/quietly.js'

export const programStore = shallowReactive({ list: [] })

export function usePrograms() {
  return computed(() => programStore.list)
}

export function useUpdatablePrograms() {
  return computed(() => programStore.list.filter((program) => program.update != null))
}

// The app ids that have an update, as one text, so that a new program list
// with the same updates changes nothing for the buttons that watch it.
export const updatableAppIds = computed(() =>
  programStore.list
    .filter((program) => program.update != null)
    .map((program) => program.update.app_id)
    .join(','),
)

export function namesChanged(before, after) {
  const old = new Set(before.map((program) => program.name))
  const now = new Set(after.map((program) => program.name))
  const removed = [...old].some((name) => !now.has(name))
  const added = [...now].some((name) => !old.has(name))
  return removed || added
}

export function replacePrograms(payload, target = globalThis.window) {
  if (!Array.isArray(payload)) return
  const before = programStore.list
  programStore.list = payload
  if (namesChanged(before, payload)) {
    console.log('[Program] 程序列表变化')
    target?.dispatchEvent(new CustomEvent('program-list-changed'))
  }
}

export function subscribeProgramEvents(listen = listenEvent) {
  quietly(
    listen('program_update', (event) => replacePrograms(event.payload)),
    (error) => console.warn('[Program] 订阅失败:', error),
  )
}

subscribeProgramEvents()
