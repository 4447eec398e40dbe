import { readFileSync } from 'node:fs'

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const page = readFileSync(new URL('../start/index.html', import.meta.url), 'utf8')
const script = page.match(/<script>([\s\S]*?)<\/script>/)[1]

// A stand-in for the player: records its settings and lets a test fire
// the animation's events.
function fakePlayer({ loadedAtOnce = true, throws = false } = {}) {
  const handlers = {}
  const animation = {
    isLoaded: loadedAtOnce,
    played: 0,
    play: () => (animation.played += 1),
    addEventListener: (type, handler) => (handlers[type] ||= []).push(handler),
    fire: (type) => (handlers[type] || []).forEach((handler) => handler()),
  }
  const player = {
    settings: null,
    loadAnimation(settings) {
      if (throws) throw new Error('player broke')
      player.settings = settings
      return animation
    },
  }
  return { player, animation }
}

// Runs the page's inline script against a minimal window and document.
function loadStartPage(invoke, lottie, extra = {}) {
  const windowListeners = {}
  const documentListeners = {}
  const classes = new Set(['active'])
  const card = { classList: { remove: (name) => classes.delete(name) } }
  const fakeWindow = {
    __VEMORA__: { invoke },
    lottie,
    addEventListener: (type, listener) => (windowListeners[type] = listener),
    ...extra,
  }
  const fakeDocument = {
    getElementById: (id) => (id === 'lottie' ? card : null),
    addEventListener: (type, listener) => (documentListeners[type] = listener),
  }
  new Function('window', 'document', 'setTimeout', script)(fakeWindow, fakeDocument, setTimeout)
  return { windowListeners, documentListeners, classes, card }
}

const sent = (invoke) => invoke.mock.calls.map(([name, args]) => `${name}:${args.name}`)
const SEQUENCE = ['html_status:start_init', 'html_status:start_leave', 'html_status:start_exit']

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('splash page', () => {
  it('keeps the card opaque from the first paint and loads the player before its own script', () => {
    expect(page).toMatch(/<div id="lottie" class="active"><\/div>/)
    const head = page.slice(0, page.indexOf('</head>'))
    expect(head).toMatch(/<script src="lottie.min.js"><\/script>/)
  })

  it('plays the data once on the card with the canvas renderer, not before the load event', async () => {
    const { player, animation } = fakePlayer()
    const { windowListeners, card } = loadStartPage(
      vi.fn(() => Promise.resolve(null)),
      player,
    )
    expect(player.settings).toEqual({
      container: card,
      path: 'lottie.json',
      renderer: 'canvas',
      loop: false,
      autoplay: false,
    })
    expect(animation.played).toBe(0)
    windowListeners.load()
    expect(animation.played).toBe(1)
  })

  it('starts the animation once its data has loaded when that comes after the load event', () => {
    const { player, animation } = fakePlayer({ loadedAtOnce: false })
    const { windowListeners } = loadStartPage(
      vi.fn(() => Promise.resolve(null)),
      player,
    )
    windowListeners.load()
    expect(animation.played).toBe(0)
    animation.fire('DOMLoaded')
    expect(animation.played).toBe(1)
  })

  it('sends start_init on load, start_leave when the animation completes, start_exit 700 ms later', async () => {
    const invoke = vi.fn(() => Promise.resolve(null))
    const { player, animation } = fakePlayer()
    const { windowListeners, classes } = loadStartPage(invoke, player)
    await vi.advanceTimersByTimeAsync(10000)
    expect(invoke).not.toHaveBeenCalled()

    windowListeners.load()
    await vi.advanceTimersByTimeAsync(3000)
    expect(sent(invoke)).toEqual(SEQUENCE.slice(0, 1))
    expect(classes.has('active')).toBe(true)

    animation.fire('complete')
    await vi.advanceTimersByTimeAsync(0)
    expect(sent(invoke)).toEqual(SEQUENCE.slice(0, 2))
    expect(classes.has('active')).toBe(false)

    await vi.advanceTimersByTimeAsync(699)
    expect(invoke).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(sent(invoke)).toEqual(SEQUENCE)
    // The stall guard does not start a second leave.
    await vi.advanceTimersByTimeAsync(10000)
    expect(invoke).toHaveBeenCalledTimes(3)
  })

  // A splash that never leaves would cover the store for good.
  const failures = [
    ['the player is missing', () => ({ lottie: undefined }), 0],
    ['the player throws', () => ({ lottie: fakePlayer({ throws: true }).player }), 0],
    ['the data does not load', () => withEvent('data_failed'), 0],
    ['the player fails on the data', () => withEvent('error'), 0],
    ['no completion arrives', () => ({ lottie: fakePlayer().player }), 6000],
  ]
  function withEvent(type) {
    const { player, animation } = fakePlayer({ loadedAtOnce: false })
    return { lottie: player, before: () => animation.fire(type) }
  }

  it.each(failures)('goes on to the leave step in order when %s', async (_, setUp, leaveAfter) => {
    const invoke = vi.fn(() => Promise.resolve(null))
    const { lottie, before } = setUp()
    const { windowListeners, classes } = loadStartPage(invoke, lottie)
    // A failure before the load event waits for it, so start_init goes first.
    if (before) before()
    await vi.advanceTimersByTimeAsync(100)
    expect(invoke).not.toHaveBeenCalled()

    windowListeners.load()
    await vi.advanceTimersByTimeAsync(0)
    if (leaveAfter) {
      expect(sent(invoke)).toEqual(SEQUENCE.slice(0, 1))
      await vi.advanceTimersByTimeAsync(leaveAfter - 1)
      expect(sent(invoke)).toEqual(SEQUENCE.slice(0, 1))
      await vi.advanceTimersByTimeAsync(1)
    }
    expect(sent(invoke)).toEqual(SEQUENCE.slice(0, 2))
    expect(classes.has('active')).toBe(false)
    await vi.advanceTimersByTimeAsync(700)
    expect(sent(invoke)).toEqual(SEQUENCE)
  })

  it('leaves at once when the player fails after the load event', async () => {
    const invoke = vi.fn(() => Promise.resolve(null))
    const { player, animation } = fakePlayer({ loadedAtOnce: false })
    const { windowListeners } = loadStartPage(invoke, player)
    windowListeners.load()
    animation.fire('data_failed')
    animation.fire('error')
    await vi.advanceTimersByTimeAsync(700)
    expect(sent(invoke)).toEqual(SEQUENCE)
    await vi.advanceTimersByTimeAsync(10000)
    expect(invoke).toHaveBeenCalledTimes(3)
  })

  it('goes on when a call fails or throws', async () => {
    let calls = 0
    const invoke = vi.fn(() => {
      calls += 1
      if (calls === 1) throw new Error('bridge broke')
      return Promise.reject('Command html_status not found')
    })
    const { player, animation } = fakePlayer()
    const { windowListeners } = loadStartPage(invoke, player)
    windowListeners.load()
    animation.fire('complete')
    await vi.advanceTimersByTimeAsync(700)
    expect(sent(invoke)).toEqual(SEQUENCE)
  })

  it('marks each step, and the frame the animation is timed from, on the page clock', async () => {
    const marks = []
    const frames = []
    const performance = { mark: (name, options) => marks.push([name, options && options.startTime]) }
    const requestAnimationFrame = (callback) => frames.push(callback)
    const { player, animation } = fakePlayer({ loadedAtOnce: false })
    const { windowListeners } = loadStartPage(
      vi.fn(() => Promise.resolve(null)),
      player,
      {
        performance,
        requestAnimationFrame,
      },
    )
    windowListeners.load()
    expect(marks).toEqual([['splash-start_init', undefined]])
    animation.fire('DOMLoaded')
    expect(frames).toHaveLength(1)
    frames[0](1234.5)
    animation.fire('complete')
    await vi.advanceTimersByTimeAsync(700)
    expect(marks).toEqual([
      ['splash-start_init', undefined],
      ['splash-play', 1234.5],
      ['splash-start_leave', undefined],
      ['splash-start_exit', undefined],
    ])
  })

  it('cancels the context menu, selection and dragging', () => {
    const { documentListeners } = loadStartPage(
      vi.fn(() => Promise.resolve(null)),
      fakePlayer().player,
    )
    for (const type of ['contextmenu', 'selectstart', 'dragstart']) {
      const event = { preventDefault: vi.fn() }
      documentListeners[type](event)
      expect(event.preventDefault).toHaveBeenCalled()
    }
  })
})
