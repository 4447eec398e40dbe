// Dominant colour of a cover or banner picture, for the tinted masks of the
// showcase cards and carousels.
//
// The colour is colorthief's getColor at its defaults (every 10th pixel,
// mostly transparent and near-white pixels skipped, a 5-colour median-cut
// palette, its first colour), darkened so that white text stays readable
// on it: the HSL lightness is capped at 0.2. A picture whose pixels give no
// colour, or that cannot be read, is "#000000".
//
// Colours are kept for the UI's whole life, keyed by the remote address
// (before it is turned into an image-cache address); failures are kept too.
// A picture that never loads is different: it settles with null, nothing is
// kept, and a later call tries again. Callers show no mask for null.
import core from 'colorthief/src/core.js'
import quantize from '@lokesh.dhakar/quantize'

import { imageUrl } from './image_url.js'

export const NO_COLOUR = '#000000'
export const LIGHTNESS_CAP = 0.2
const QUALITY = 10
const PALETTE_SIZE = 5
// A picture that neither loads nor fails within this time counts as never
// loaded, so no caller waits for ever.
export const LOAD_TIMEOUT_MS = 30000

function hex2(value) {
  return Math.round(value).toString(16).padStart(2, '0')
}

function rgbToHsl(r, g, b) {
  r /= 255
  g /= 255
  b /= 255
  const max = Math.max(r, g, b)
  const min = Math.min(r, g, b)
  const l = (max + min) / 2
  if (max === min) return [0, 0, l]
  const d = max - min
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min)
  let h
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0)
  else if (max === g) h = (b - r) / d + 2
  else h = (r - g) / d + 4
  return [h / 6, s, l]
}

function hueToChannel(p, q, t) {
  if (t < 0) t += 1
  if (t > 1) t -= 1
  if (t < 1 / 6) return p + (q - p) * 6 * t
  if (t < 1 / 2) return q
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6
  return p
}

function hslToRgb(h, s, l) {
  if (s === 0) return [l * 255, l * 255, l * 255]
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s
  const p = 2 * l - q
  return [hueToChannel(p, q, h + 1 / 3) * 255, hueToChannel(p, q, h) * 255, hueToChannel(p, q, h - 1 / 3) * 255]
}

// [r, g, b] (or nothing) -> "#rrggbb" with the lightness cap applied.
export function colourText(rgb) {
  if (!Array.isArray(rgb) || rgb.length < 3) return NO_COLOUR
  const [h, s, l] = rgbToHsl(rgb[0], rgb[1], rgb[2])
  const [r, g, b] = hslToRgb(h, s, Math.min(l, LIGHTNESS_CAP))
  return '#' + hex2(r) + hex2(g) + hex2(b)
}

// RGBA bytes of a whole picture -> its colour text. This is getColor's own
// pipeline (colorthief's sampler and quantizer), minus the canvas it reads
// the bytes from.
export function colourFromPixels(rgba) {
  const pixelCount = Math.floor(rgba.length / 4)
  const samples = core.createPixelArray(rgba, pixelCount, QUALITY)
  const map = samples.length > 0 ? quantize(samples, PALETTE_SIZE) : null
  const palette = map ? map.palette() : null
  return colourText(palette ? palette[0] : null)
}

// Loads `src` as a cross-origin-readable picture; resolves the element, or
// null when it fails or does not arrive in time. Never rejects.
export function loadPicture(src, { timeoutMs = LOAD_TIMEOUT_MS } = {}) {
  return new Promise((resolve) => {
    const image = new Image()
    let timer = null
    const settle = (value) => {
      clearTimeout(timer)
      image.onload = image.onerror = null
      resolve(value)
    }
    timer = setTimeout(() => {
      image.src = ''
      settle(null)
    }, timeoutMs)
    image.onload = () => settle(image)
    image.onerror = () => settle(null)
    image.crossOrigin = 'anonymous'
    image.src = src
  })
}

export function readPixels(image) {
  const canvas = document.createElement('canvas')
  canvas.width = image.naturalWidth
  canvas.height = image.naturalHeight
  const context = canvas.getContext('2d', { willReadFrequently: true })
  context.drawImage(image, 0, 0, canvas.width, canvas.height)
  return context.getImageData(0, 0, canvas.width, canvas.height).data
}

// A colour picker with its own cache. `toImageUrl` turns a remote address
// into the image-cache address; `load` and `pixels` are replaceable in tests.
export function createColourPicker({ toImageUrl, load = loadPicture, pixels = readPixels, warn = console.warn }) {
  const cache = new Map()
  const loading = new Map()

  async function pick(address) {
    const image = await load(toImageUrl(address))
    if (image === null) return null
    let colour
    try {
      colour = colourFromPixels(pixels(image))
    } catch (error) {
      warn('获取图片主颜色失败:', error)
      colour = NO_COLOUR
    }
    cache.set(address, colour)
    return colour
  }

  function getDominantColor(address) {
    if (cache.has(address)) return Promise.resolve(cache.get(address))
    let pending = loading.get(address)
    if (!pending) {
      pending = pick(address).finally(() => loading.delete(address))
      loading.set(address, pending)
    }
    return pending
  }

  return { getDominantColor, cache, loading }
}

// The UI's one picker: its cache lives as long as the page.
export const { getDominantColor } = createColourPicker({ toImageUrl: imageUrl })
