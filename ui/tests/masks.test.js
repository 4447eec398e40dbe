import { describe, expect, it } from 'vitest'

import {
  aiCardMask,
  bannerCardMask,
  fixedItemMask,
  gameBannerMask,
  recommendBannerMask,
  showcaseSlideMask,
} from '../src/components/showcase/masks.js'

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
    expect(aiCardMask(undefined)).toBe('none')
  })

  it.each([
    [showcaseSlideMask, 'linear-gradient(to top, #abcdef 0%, #abcdef99 30%, #ffffff00 40%, #ffffff00 100%)'],
    [aiCardMask, 'linear-gradient(to top, #abcdef 0%, #abcdef99 25%, #ffffff00 35%, #ffffff00 100%)'],
    [recommendBannerMask, 'linear-gradient(to right, #abcdef 0%, #abcdef99 45%, #ffffff00 55%, #ffffff00 100%)'],
    [
      gameBannerMask,
      'linear-gradient(to top, #abcdef 0%, #abcdef99 25%, #ffffff00 35%, #ffffff00 100%), ' +
        'linear-gradient(to right, #abcdef 0%, #abcdef99 35%, #ffffff00 45%, #ffffff00 100%)',
    ],
  ])('%o', (mask, text) => {
    expect(mask('#abcdef')).toBe(text)
  })
})
