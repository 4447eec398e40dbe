// How a button moves between states. States that end a wait ("installing",
// "open", "start") show at once; every other state waits 100 ms, so short
// intermediate states do not flicker. A result equal to the last applied
// state cancels a pending timer: the newer result says the pending state is
// stale, and the shown one is already right. After `dispose` (the button is
// gone) late results are ignored and start no timer.
export const STATE_DELAY_MS = 100
// States of a running task: the button carries the class "task", and rows
// show such buttons permanently.
export const TASK_STATES = new Set(['progress', 'resume', 'installing'])
const IMMEDIATE = new Set(['installing', 'open', 'start'])

export function createButtonState(show, { setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let lastApplied = 'start'
  let timer = null
  let disposed = false

  const applyNow = (state) => {
    timer = null
    lastApplied = state
    show(state)
  }

  return {
    offer(state) {
      if (disposed) return
      if (timer !== null) clearTimer(timer)
      timer = null
      if (state === lastApplied) return
      if (IMMEDIATE.has(state)) applyNow(state)
      else timer = setTimer(() => applyNow(state), STATE_DELAY_MS)
    },
    // A change is on its way: the shown state is about to be replaced.
    pending: () => timer !== null,
    dispose() {
      disposed = true
      if (timer !== null) clearTimer(timer)
      timer = null
    },
  }
}
