import { readFileSync } from 'node:fs'

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const page = readFileSync(new URL('../start/index.html', import.meta.url), 'utf8')
const script = page.match(/<script>([\s\S]*?)<\/script>/)[1]

// Runs the page's inline script against a minimal window and document.
function loadStartPage(invoke) {
  const windowListeners = {}
  const documentListeners = {}
  const classes = new Set(['active'])
  const card = { classList: { remove: (name) => classes.delete(name) } }
  const fakeWindow = {
    __VEMORA__: { invoke },
    addEventListener: (type, listener) => (windowListeners[type] = listener),
  }
  const fakeDocument = {
    getElementById: (id) => (id === 'lottie' ? card : null),
    addEventListener: (type, listener) => (documentListeners[type] = listener),
  }
  new Function('window', 'document', 'setTimeout', script)(fakeWindow, fakeDocument, setTimeout)
  return { windowListeners, documentListeners, classes }
}

const sent = (invoke) => invoke.mock.calls.map(([name, args]) => `${name}:${args.name}`)

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('splash page', () => {
  it('keeps the card opaque from the first paint', () => {
    expect(page).toMatch(/<div id="lottie" class="active">/)
  })

  it('sends start_init on load, start_leave 3 s later, start_exit 700 ms after that', async () => {
    const invoke = vi.fn(() => Promise.resolve(null))
    const { windowListeners, classes } = loadStartPage(invoke)
    await vi.advanceTimersByTimeAsync(10000)
    expect(invoke).not.toHaveBeenCalled()

    windowListeners.load()
    await vi.advanceTimersByTimeAsync(0)
    expect(sent(invoke)).toEqual(['html_status:start_init'])

    await vi.advanceTimersByTimeAsync(2999)
    expect(sent(invoke)).toEqual(['html_status:start_init'])
    expect(classes.has('active')).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(sent(invoke)).toEqual(['html_status:start_init', 'html_status:start_leave'])
    expect(classes.has('active')).toBe(false)

    await vi.advanceTimersByTimeAsync(699)
    expect(invoke).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(sent(invoke)).toEqual([
      'html_status:start_init',
      'html_status:start_leave',
      'html_status:start_exit',
    ])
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
    const { windowListeners } = loadStartPage(invoke)
    windowListeners.load()
    await vi.advanceTimersByTimeAsync(3700)
    expect(sent(invoke)).toEqual([
      'html_status:start_init',
      'html_status:start_leave',
      'html_status:start_exit',
    ])
  })

  it('cancels the context menu, selection and dragging', () => {
    const { documentListeners } = loadStartPage(vi.fn(() => Promise.resolve(null)))
    for (const type of ['contextmenu', 'selectstart', 'dragstart']) {
      const event = { preventDefault: vi.fn() }
      documentListeners[type](event)
      expect(event.preventDefault).toHaveBeenCalled()
    }
  })
})
