// State of the uninstall page: each program's uninstall state, the snapshot
// of a program whose uninstall succeeded, and the list the page shows.
//
// The shown list is the installed list plus, at its end, every program that
// is being or has been uninstalled during this visit and is no longer
// installed (from its snapshot), so a finished row keeps its "卸载完成" note
// after the back end's refreshed list has dropped it. Bursts of list and
// state changes are collapsed into one rebuild 50 ms after the last of them.
import { reactive } from 'vue'

export const IDLE = 0
export const UNINSTALLING = 1
export const UNINSTALLED = 2

export const REBUILD_DELAY_MS = 50

const SNAPSHOT_FIELDS = ['name', 'estimate_size', 'publisher', 'install_date', 'version', 'icon']

export function snapshotOf(program) {
  return Object.fromEntries(SNAPSHOT_FIELDS.map((key) => [key, program[key]]))
}

// states and snapshots are Maps keyed by program name, in insertion order.
export function displayedPrograms(installed, states, snapshots) {
  const shown = [...installed]
  const names = new Set(installed.map((p) => p.name))
  for (const [name, state] of states) {
    if (state !== UNINSTALLING && state !== UNINSTALLED) continue
    if (names.has(name)) continue
    const program = snapshots.get(name)
    if (!program) continue
    shown.push(program)
    names.add(name)
  }
  return shown
}

// What makes the list worth rebuilding: its length and every name in order.
export const namesKey = (installed) => JSON.stringify(installed.map((p) => p.name))

export const totalSize = (installed) => installed.reduce((sum, p) => sum + (Number(p.estimate_size) || 0), 0)

// programs() -> the installed list; uninstall(name) -> Promise of {code, msg, data}.
export function createUninstallModel({
  programs,
  uninstall,
  programInit,
  setTimer = setTimeout,
  clearTimer = clearTimeout,
}) {
  let timer = null
  const model = reactive({
    states: new Map(),
    snapshots: new Map(),
    shown: [],

    Rebuild() {
      timer = null
      model.shown = displayedPrograms(programs(), model.states, model.snapshots)
    },

    Schedule() {
      if (timer !== null) clearTimer(timer)
      timer = setTimer(() => model.Rebuild(), REBUILD_DELAY_MS)
    },

    stateOf(name) {
      return model.states.get(name) ?? IDLE
    },

    async Uninstall(name) {
      const program = programs().find((p) => p.name === name)
      if (!program) return
      // Kept from the start: the back end's refreshed list may drop the
      // program before the reply comes, and the row must not blink out.
      model.snapshots.set(name, snapshotOf(program))
      model.states.set(name, UNINSTALLING)
      model.Schedule()
      let reply = null
      try {
        reply = await uninstall(name)
      } catch (error) {
        console.error('[Program] 卸载失败:', error)
      }
      if (reply?.code === 0) {
        model.states.set(name, UNINSTALLED)
      } else {
        model.snapshots.delete(name)
        model.states.set(name, IDLE)
      }
      model.Schedule()
    },

    // At unmount: the program list is refreshed once if anything went away.
    Leave() {
      if (timer !== null) clearTimer(timer)
      timer = null
      if ([...model.states.values()].includes(UNINSTALLED)) programInit()
    },
  })
  return model
}
