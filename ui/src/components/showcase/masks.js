// Colour masks laid over pictures so white text stays readable. `colour` is
// "#rrggbb"; two more hex digits give its alpha ("99" 60 %, "66" 40 %,
// "cc" 80 %), "#ffffff00" is fully transparent. Card masks depend on the
// card height h and its bottom row height c, measured once at mount.
export const CLEAR = '#ffffff00'

function pct(fraction) {
  return `${Math.round(fraction * 10000) / 100}%`
}

// Card masks, top to bottom: clear above the bottom row, then the colour.
export function cardMask(colour, rowHeight, cardHeight, [mid, end] = ['99', '']) {
  if (!colour || !(cardHeight > 0)) return 'none'
  const ratio = rowHeight / cardHeight
  return (
    `linear-gradient(to bottom, ${CLEAR} 0%, ${CLEAR} ${pct(1 - 1.1 * ratio)}, ` +
    `${colour}${mid} ${pct(1 - 0.9 * ratio)}, ${colour}${end} 100%)`
  )
}

// The app card of the showcase.
export function fixedItemMask(colour, rowHeight, cardHeight) {
  return cardMask(colour, rowHeight, cardHeight, ['99', ''])
}

// The recommend page's banner cards (always black).
export function bannerCardMask(rowHeight, cardHeight) {
  return cardMask('#000000', rowHeight, cardHeight, ['66', 'cc'])
}

function rising(colour, half, clear) {
  return `linear-gradient(to top, ${colour} 0%, ${colour}99 ${half}%, ${CLEAR} ${clear}%, ${CLEAR} 100%)`
}

function fromLeft(colour, half, clear) {
  return `linear-gradient(to right, ${colour} 0%, ${colour}99 ${half}%, ${CLEAR} ${clear}%, ${CLEAR} 100%)`
}

export const showcaseSlideMask = (colour) => (colour ? rising(colour, 30, 40) : 'none')
export const aiCardMask = (colour) => (colour ? rising(colour, 25, 35) : 'none')
export const gameBannerMask = (colour) => (colour ? `${rising(colour, 25, 35)}, ${fromLeft(colour, 35, 45)}` : 'none')
export const recommendBannerMask = (colour) => (colour ? fromLeft(colour, 45, 55) : 'none')
