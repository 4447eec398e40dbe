import { describe, expect, it, vi } from 'vitest'

import {
  LIGHTNESS_CAP,
  NO_COLOUR,
  colourFromPixels,
  colourText,
  createColourPicker,
} from '../src/utils/dominant_color.js'

// RGBA bytes of `count` pixels, each given as [r, g, b, a].
function pixels(...runs) {
  const bytes = []
  for (const [count, rgba] of runs) for (let i = 0; i < count; i++) bytes.push(...rgba)
  return new Uint8ClampedArray(bytes)
}

function lightness(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
  return (Math.max(r, g, b) + Math.min(r, g, b)) / 2
}

describe('pixel-to-colour step', () => {
  it.each([
    ['all white', pixels([500, [255, 255, 255, 255]])],
    ['near white (every channel above 250)', pixels([500, [251, 252, 253, 255]])],
    ['all transparent', pixels([500, [10, 200, 30, 0]])],
    ['mostly transparent (alpha below 125)', pixels([500, [10, 200, 30, 124]])],
    ['white and transparent mixed', pixels([250, [255, 255, 255, 255]], [250, [0, 0, 255, 20]])],
    ['no pixels at all', new Uint8ClampedArray(0)],
  ])('%s gives no colour', (_name, data) => {
    expect(colourFromPixels(data)).toBe(NO_COLOUR)
  })

  it('a dark picture keeps its colour', () => {
    // Lightness 0.1 lies under the cap: the colour comes back as quantised.
    const colour = colourFromPixels(pixels([1000, [40, 10, 10, 255]]))
    expect(colour).toMatch(/^#[0-9a-f]{6}$/)
    expect(lightness(colour)).toBeLessThanOrEqual(LIGHTNESS_CAP + 0.005)
    expect(parseInt(colour.slice(1, 3), 16)).toBeGreaterThan(parseInt(colour.slice(3, 5), 16))
  })

  it('the largest colour wins and is darkened to the cap', () => {
    // 90 % mid blue, 10 % red: blue dominates; its lightness 0.6 is cut to 0.2.
    const colour = colourFromPixels(pixels([900, [60, 120, 240, 255]], [100, [240, 20, 20, 255]]))
    expect(lightness(colour)).toBeCloseTo(LIGHTNESS_CAP, 1)
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16))
    expect(b).toBeGreaterThan(g)
    expect(g).toBeGreaterThan(r)
  })

  it('only every 10th pixel is sampled', () => {
    // Pixels 0, 10, 20 ... are green, all others red: the sample sees green only.
    const bytes = []
    for (let i = 0; i < 1000; i++) bytes.push(...(i % 10 === 0 ? [0, 120, 0, 255] : [120, 0, 0, 255]))
    const colour = colourFromPixels(new Uint8ClampedArray(bytes))
    expect(parseInt(colour.slice(3, 5), 16)).toBeGreaterThan(parseInt(colour.slice(1, 3), 16))
  })
})

describe('colour text', () => {
  it.each([
    [null, NO_COLOUR],
    [undefined, NO_COLOUR],
    [[10, 20], NO_COLOUR],
    [[0, 0, 0], '#000000'],
    [[255, 255, 255], '#333333'],
    [[255, 0, 0], '#660000'],
    [[40, 10, 10], '#280a0a'],
    [[10, 20, 30, 99], '#0a141e'],
  ])('%o gives %s', (rgb, text) => {
    expect(colourText(rgb)).toBe(text)
  })
})

describe('colour cache', () => {
  const red = pixels([100, [200, 0, 0, 255]])

  function picker({ load, pixels: read = () => red } = {}) {
    const warn = vi.fn()
    const loads = []
    const instance = createColourPicker({
      toImageUrl: (url) => 'app://localhost/' + url,
      load:
        load ??
        ((src) => {
          loads.push(src)
          return Promise.resolve({ src })
        }),
      pixels: read,
      warn,
    })
    return { ...instance, loads, warn }
  }

  it('reads each address once for the UI life and keys by the remote address', async () => {
    const p = picker()
    const first = await p.getDominantColor('http://h/a.png')
    const again = await p.getDominantColor('http://h/a.png')
    expect(first).toBe('#660000')
    expect(again).toBe(first)
    expect(p.loads).toEqual(['app://localhost/http://h/a.png'])
    expect([...p.cache.keys()]).toEqual(['http://h/a.png'])
  })

  it('calls for an address still loading share its one load', async () => {
    const p = picker()
    const [a, b] = await Promise.all([p.getDominantColor('x'), p.getDominantColor('x')])
    expect(a).toBe(b)
    expect(p.loads).toHaveLength(1)
  })

  it('unreadable pixels give no colour, warn, and are cached', async () => {
    const p = picker({
      pixels: () => {
        throw new Error('tainted canvas')
      },
    })
    expect(await p.getDominantColor('x')).toBe(NO_COLOUR)
    expect(p.warn).toHaveBeenCalledWith('获取图片主颜色失败:', expect.any(Error))
    expect(p.cache.get('x')).toBe(NO_COLOUR)
  })

  it('a picture that never loads settles with null, caches nothing and is tried again', async () => {
    let attempts = 0
    const p = picker({
      load: () => {
        attempts++
        return Promise.resolve(null)
      },
    })
    expect(await p.getDominantColor('x')).toBeNull()
    expect(p.cache.size).toBe(0)
    expect(p.loading.size).toBe(0)
    expect(await p.getDominantColor('x')).toBeNull()
    expect(attempts).toBe(2)
  })
})

describe('picture loading', () => {
  it('asks for cross-origin pixels and settles with null when the picture never arrives', async () => {
    vi.useFakeTimers()
    const made = []
    vi.stubGlobal(
      'Image',
      class {
        constructor() {
          made.push(this)
        }
      },
    )
    try {
      const { loadPicture, LOAD_TIMEOUT_MS } = await import('../src/utils/dominant_color.js')
      let result = 'pending'
      loadPicture('app://localhost/x').then((value) => {
        result = value
      })
      expect(made[0].crossOrigin).toBe('anonymous')
      expect(made[0].src).toBe('app://localhost/x')
      await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS)
      expect(result).toBeNull()
      expect(made[0].onload).toBeNull()
    } finally {
      vi.unstubAllGlobals()
      vi.useRealTimers()
    }
  })

  it.each([
    ['onload', true],
    ['onerror', false],
  ])('%s settles at once', async (event, loads) => {
    const made = []
    vi.stubGlobal(
      'Image',
      class {
        constructor() {
          made.push(this)
        }
      },
    )
    try {
      const { loadPicture } = await import('../src/utils/dominant_color.js')
      const promise = loadPicture('x')
      made[0][event]()
      expect(await promise).toBe(loads ? made[0] : null)
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
