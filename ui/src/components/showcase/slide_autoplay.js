// The autoplay of the looping carousels (the recommend page's banner, the
// game page's banner): the next slide every 5 s, driven by one plain
// timeout. The slider library's own autoplay counts the time left on every
// animation frame for as long as it runs, paused or not, and that loop was
// most of an untouched store's processor time.
//
// The timer holds while the pointer is over the carousel and while the page
// is hidden (window minimised or hidden); when the last hold goes it goes on
// with the time that was left, so the slides continue where they were. Any
// slide change, the carousel's own or a click on a bullet or a thumbnail,
// starts a full period. `stop` ends the timer and every listener; the
// component calls it when it is destroyed.
import { pageHidden, watchPageVisibility } from '../../utils/page_visibility.js'

export const AUTOPLAY_MS = 5000

const Hold = Object.freeze({ pointer: 'pointer', hidden: 'hidden' })

export function createSlideAutoplay({ advance, delay = AUTOPLAY_MS, timers = globalThis, page = globalThis.document }) {
  const holds = new Set()
  let stopped = true
  let timer = null
  let dueAt = 0
  let left = delay
  let unwatch = () => {}

  const moving = () => !stopped && holds.size === 0

  function clear() {
    if (timer !== null) timers.clearTimeout(timer)
    timer = null
  }

  function schedule(ms) {
    clear()
    left = ms
    dueAt = Date.now() + ms
    timer = timers.setTimeout(tick, ms)
  }

  function tick() {
    timer = null
    left = delay
    advance()
    // The slide change may already have started the next period.
    if (timer === null && moving()) schedule(delay)
  }

  function hold(reason) {
    if (moving() && timer !== null) left = Math.max(0, dueAt - Date.now())
    clear()
    holds.add(reason)
  }

  function release(reason) {
    if (!holds.delete(reason)) return
    if (moving()) schedule(left)
  }

  return {
    start() {
      stopped = false
      unwatch = watchPageVisibility((hidden) => (hidden ? hold(Hold.hidden) : release(Hold.hidden)), page)
      if (pageHidden(page)) holds.add(Hold.hidden)
      left = delay
      if (moving()) schedule(delay)
    },
    restart() {
      left = delay
      if (moving()) schedule(delay)
    },
    pointerEnter: () => hold(Hold.pointer),
    pointerLeave: () => release(Hold.pointer),
    stop() {
      stopped = true
      clear()
      unwatch()
      unwatch = () => {}
    },
    running: () => timer !== null,
  }
}

// Drives a slider instance (swiper's: `el`, `wrapperEl`, `slideNext()`,
// `on`/`off`) with its autoplay: pointer over its element holds it, its slide
// changes restart the period. Returns the autoplay; its `stop` also lets go
// of the slider.
export function autoplaySlider(slider, options = {}) {
  const autoplay = createSlideAutoplay({ advance: () => slider.slideNext(), ...options })
  const restart = () => autoplay.restart()
  // The accessibility module makes the slides a polite live region unless
  // the library's own autoplay is on; turning by itself, the carousel would
  // have a screen reader read each slide as it comes.
  slider.wrapperEl?.setAttribute('aria-live', 'off')
  slider.el?.addEventListener('mouseenter', autoplay.pointerEnter)
  slider.el?.addEventListener('mouseleave', autoplay.pointerLeave)
  slider.on('slideChange', restart)
  autoplay.start()
  const stop = autoplay.stop
  autoplay.stop = () => {
    stop()
    slider.el?.removeEventListener('mouseenter', autoplay.pointerEnter)
    slider.el?.removeEventListener('mouseleave', autoplay.pointerLeave)
    if (!slider.destroyed) slider.off('slideChange', restart)
  }
  return autoplay
}
