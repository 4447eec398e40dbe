// The timers of one showcase item (the recommend page's game showcase).
//
// While the item is the active one (autoplay) and the pointer is elsewhere,
// the slide timer shows the next cover every 5 s. On the last cover the
// item waits once more for 5 s (the next timer), then asks for the next app
// and, 1 s later, rewinds itself to the first cover, so it starts from there
// when its turn comes again. Hovering pauses both timers; leaving resumes.
// An item that is not active never asks for the next app. While the page is
// hidden (window minimised or hidden) the item pauses as under the pointer.
//
// `slider` is {isEnd, slideNext(), slideTo(index)}: the swiper instance
// once created. `stop` ends every timer; the component calls it when it is
// destroyed.
import { pageHidden, watchPageVisibility } from '../../utils/page_visibility.js'

export const SLIDE_MS = 5000
export const NEXT_MS = 5000
export const REWIND_MS = 1000

export function createShowcaseTimers({ emitNext, timers = globalThis, page = globalThis.document }) {
  let slider = null
  let autoplay = false
  let hovering = false
  let hidden = pageHidden(page)
  let slideTimer = null
  let nextTimer = null
  let rewindTimer = null

  function stopSlide() {
    if (slideTimer !== null) timers.clearInterval(slideTimer)
    slideTimer = null
  }

  function stopNext() {
    if (nextTimer !== null) timers.clearTimeout(nextTimer)
    nextTimer = null
  }

  function startNext() {
    stopSlide()
    stopNext()
    nextTimer = timers.setTimeout(fireNext, NEXT_MS)
  }

  function fireNext() {
    nextTimer = null
    emitNext()
    if (rewindTimer !== null) timers.clearTimeout(rewindTimer)
    rewindTimer = timers.setTimeout(rewind, REWIND_MS)
  }

  function rewind() {
    rewindTimer = null
    slider?.slideTo(0)
    // Still the active item (a showcase of one app): go round again.
    if (autoplay && !hovering && !hidden) resume()
  }

  function pause() {
    stopNext()
    stopSlide()
  }

  function resume() {
    if (!slider) return
    if (slider.isEnd) {
      startNext()
      return
    }
    stopSlide()
    slideTimer = timers.setInterval(() => slider.slideNext(), SLIDE_MS)
  }

  function apply() {
    if (autoplay && !hidden) resume()
    else pause()
  }

  const unwatch = watchPageVisibility((nowHidden) => {
    hidden = nowHidden
    if (hidden) pause()
    else if (autoplay && !hovering) resume()
  }, page)

  return {
    // The slider exists: apply the autoplay property for the first time.
    attach(instance) {
      slider = instance
      apply()
    },
    setAutoplay(value) {
      autoplay = Boolean(value)
      if (slider) apply()
    },
    reachEnd() {
      if (!hovering && !hidden && autoplay) startNext()
    },
    pointerEnter() {
      hovering = true
      pause()
    },
    pointerLeave() {
      hovering = false
      // Leaving an item that is not active must not start it.
      if (autoplay && !hidden) resume()
    },
    stop() {
      unwatch()
      pause()
      if (rewindTimer !== null) timers.clearTimeout(rewindTimer)
      rewindTimer = null
      slider = null
    },
    running: () => ({ slide: slideTimer !== null, next: nextTimer !== null, rewind: rewindTimer !== null }),
  }
}
