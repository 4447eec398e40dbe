import { describe, expect, it } from 'vitest'

import {
  aiCardMask,
  bannerCardMask,
  fixedItemMask,
  gameBannerMask,
  recommendBannerMask,
  showcaseSlideMask,
} from '../src/components/showcase/masks.js'

// The layers of a mask's style object, one per list entry of its longhands.
function layersOf(style) {
  const split = (list) => list.split(/,\s*(?![^(]*\))/)
  const images = split(style.backgroundImage)
  const positions = split(style.backgroundPosition)
  const sizes = split(style.backgroundSize)
  expect(positions).toHaveLength(images.length)
  expect(sizes).toHaveLength(images.length)
  expect(style.backgroundRepeat).toBe('no-repeat')
  return images.map((image, i) => ({ image, position: positions[i].split(' '), size: sizes[i].split(' ') }))
}

// The alpha that a mask of two-stop pieces gives at `at` % along
// `direction` (0 at the start of the direction) of a box 1000 px long, read
// the way the engine lays background layers: a percentage position aligns
// that point of the layer with that point of the box.
function alphaOf(style, direction, at) {
  const BOX = 1000
  const gradient = /^linear-gradient\((to \w+), #[0-9a-f]{6}([0-9a-f]{2})?, #[0-9a-f]{6}([0-9a-f]{2})?\)$/
  const alphas = []
  for (const { image, position, size } of layersOf(style)) {
    const [, dir, from = 'ff', to = 'ff'] = image.match(gradient)
    if (dir !== direction) continue
    const horizontal = dir === 'to right'
    const length = (parseFloat(horizontal ? size[0] : size[1]) / 100) * BOX
    const place = (parseFloat(horizontal ? position[0] : position[1]) / 100) * (BOX - length)
    // Distance from the top (or left) edge of the box.
    const point = horizontal ? (at / 100) * BOX : BOX - (at / 100) * BOX
    if (point < place || point > place + length) continue
    const along = (point - place) / length
    const [a, b] = [parseInt(from, 16) / 255, parseInt(to, 16) / 255]
    alphas.push(horizontal ? a + (b - a) * along : b + (a - b) * along)
  }
  return alphas
}

// The four-stop reference: colour at 0 %, alpha "99" at `half` %, clear
// from `clear` % on.
function reference(half, clear, at) {
  const mid = 0x99 / 255
  if (at <= half) return 1 + (mid - 1) * (at / half)
  if (at <= clear) return mid * (1 - (at - half) / (clear - half))
  return 0
}

describe('masks', () => {
  it('a card mask starts under its bottom row', () => {
    // c = 60 of h = 150: clear until 56 %, 60 % alpha at 64 %.
    expect(fixedItemMask('#102030', 60, 150)).toBe(
      'linear-gradient(to bottom, #ffffff00 0%, #ffffff00 56%, #10203099 64%, #102030 100%)',
    )
    expect(bannerCardMask(50, 250)).toBe(
      'linear-gradient(to bottom, #ffffff00 0%, #ffffff00 78%, #00000066 82%, #000000cc 100%)',
    )
  })

  it('no colour or an unmeasured card gives no mask', () => {
    expect(fixedItemMask(null, 60, 150)).toBe('none')
    expect(fixedItemMask('#102030', 60, 0)).toBe('none')
    expect(aiCardMask(undefined)).toEqual({ backgroundImage: 'none' })
    expect(recommendBannerMask(undefined)).toEqual({ backgroundImage: 'none' })
  })

  // The masks over moving pictures, as pieces of two stops each: every point
  // is covered by exactly one piece up to the clear part, none beyond, and
  // gets the four-stop gradient's alpha there.
  it.each([
    ['showcase slide', showcaseSlideMask, 'to top', 30, 40],
    ['stacked card', aiCardMask, 'to top', 25, 35],
    ['game banner, rising layer', gameBannerMask, 'to top', 25, 35],
    ['game banner, left layer', gameBannerMask, 'to right', 35, 45],
    ['recommend banner', recommendBannerMask, 'to right', 45, 55],
  ])('%s: the pieces give the four-stop gradient', (_name, mask, direction, half, clear) => {
    const style = mask('#abcdef')
    expect(style.backgroundImage).toContain('#abcdef,')
    for (let at = 0.5; at < 100; at += 1) {
      const alphas = alphaOf(style, direction, at)
      if (at > clear) {
        expect(alphas, `${at} %`).toEqual([])
        continue
      }
      expect(alphas, `${at} %`).toHaveLength(1)
      expect(alphas[0], `${at} %`).toBeCloseTo(reference(half, clear, at), 2)
    }
  })
})
