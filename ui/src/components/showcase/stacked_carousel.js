// The AI page's stacked carousel: which card is active, where every card
// sits, and the two timers that move the active index.
//
// Placement: a card's offset from the active one is wrapped into the
// shorter way round the ring; the active card is in front at full size, its
// two neighbours on each side are shrunk and shifted sideways, the rest are
// scaled to nothing.
//
// Timers: the auto-advance ticks every 5 s (not while the pointer is over the
// carousel; it restarts with a full period when the pointer leaves); a click
// on a page bar steps one card at once towards the bar and then one every
// 0.5 s until it arrives; a new click or a click on a card ends the stepping.
// While the page is hidden (window minimised or hidden) the auto-advance
// holds as under the pointer. `stop` ends both timers, and the component
// calls it when it is destroyed.
import { reactive } from 'vue'

import { pageHidden, watchPageVisibility } from '../../utils/page_visibility.js'

export const ADVANCE_MS = 5000
export const STEP_MS = 500
export const SHIFT = 0.437

export function wrappedOffset(i, active, n) {
  let d = i - active
  if (d > n / 2) d -= n
  else if (d < -n / 2) d += n
  return d
}

// {scale, shift (fraction of the card width, before scaling), z}
export function placement(i, active, n) {
  const d = wrappedOffset(i, active, n)
  const far = Math.abs(d)
  const side = d < 0 ? -SHIFT : SHIFT
  if (far === 0) return { scale: 1, shift: 0, z: n }
  if (far === 1) return { scale: 0.9, shift: side, z: n - 1 }
  if (far === 2) return { scale: 0.8, shift: side, z: n - 2 }
  return { scale: 0, shift: 0, z: n - far }
}

export function cardStyle(i, active, n) {
  const { scale, shift, z } = placement(i, active, n)
  return { transform: `scale(${scale}) translateX(${shift * 100}%)`, zIndex: z }
}

// `count()` gives the current number of entries; `timers` and `page`
// replace the global timer functions and the document in tests.
export function createStackedCarousel(count, timers = globalThis, page = globalThis.document) {
  const state = reactive({ active: 0 })
  let advanceTimer = null
  let stepTimer = null
  let hovering = false
  let hidden = false
  let unwatch = () => {}

  function advance() {
    const n = count()
    if (n > 0) state.active = (state.active + 1) % n
  }

  function startAdvance() {
    stopAdvance()
    advanceTimer = timers.setInterval(advance, ADVANCE_MS)
  }

  function stopAdvance() {
    if (advanceTimer !== null) timers.clearInterval(advanceTimer)
    advanceTimer = null
  }

  function stopStepping() {
    if (stepTimer !== null) timers.clearInterval(stepTimer)
    stepTimer = null
  }

  function stepOnce(target) {
    if (state.active === target) return false
    state.active += target < state.active ? -1 : 1
    return state.active !== target
  }

  function stepTowards(target) {
    stopStepping()
    if (!stepOnce(target)) return
    stepTimer = timers.setInterval(() => {
      if (!stepOnce(target)) stopStepping()
    }, STEP_MS)
  }

  // A click on card i: true when it was the active one (the caller opens
  // its detail page), else it becomes active at once.
  function clickCard(i) {
    if (i === state.active) return true
    stopStepping()
    state.active = i
    return false
  }

  function advanceUnlessHeld() {
    if (hovering || hidden) stopAdvance()
    else startAdvance()
  }

  function start() {
    hidden = pageHidden(page)
    unwatch = watchPageVisibility((nowHidden) => {
      hidden = nowHidden
      advanceUnlessHeld()
    }, page)
    advanceUnlessHeld()
  }

  function stop() {
    unwatch()
    unwatch = () => {}
    stopAdvance()
    stopStepping()
  }

  return {
    state,
    start,
    pointerEnter() {
      hovering = true
      stopAdvance()
    },
    pointerLeave() {
      hovering = false
      advanceUnlessHeld()
    },
    stepTowards,
    clickCard,
    stop,
    running: () => ({ advance: advanceTimer !== null, stepping: stepTimer !== null }),
  }
}
