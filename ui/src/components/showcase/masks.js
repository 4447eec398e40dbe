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

// The masks over moving pictures (carousel slides, the stacked cards) are
// painted again on every frame of a move, since the engine composites
// nothing. A gradient of more than two stops takes its slow path there, a
// stop search and table lookups per pixel, several times the cost of the
// picture under it; so each of these masks is laid as two-stop pieces, one
// background layer over each stretch between two stops, with nothing over
// the clear rest. Every point gets the colour the four-stop gradient gives
// it: `colour` at 0 %, alpha "99" at `half` %, clear from `clear` % on.
//
// A background layer's percentage position aligns that point of the layer
// with that point of the box, so the second piece, (clear - half) % long,
// starts at `half` % of the box at position half / (100 - (clear - half)).
function ramp(direction, colour, half, clear) {
  const second = clear - half
  const [firstPlace, firstSize, secondPlace, secondSize] =
    direction === 'to right'
      ? ['0 0', `${half}% 100%`, `${pct(half / (100 - second))} 0`, `${second}% 100%`]
      : ['0 100%', `100% ${half}%`, `0 ${pct((100 - clear) / (100 - second))}`, `100% ${second}%`]
  return [
    { image: `linear-gradient(${direction}, ${colour}, ${colour}99)`, position: firstPlace, size: firstSize },
    { image: `linear-gradient(${direction}, ${colour}99, ${CLEAR})`, position: secondPlace, size: secondSize },
  ]
}

// Written as longhands, one list entry per layer, for a `:style` binding.
function layered(pieces) {
  return {
    backgroundImage: pieces.map((piece) => piece.image).join(', '),
    backgroundPosition: pieces.map((piece) => piece.position).join(', '),
    backgroundSize: pieces.map((piece) => piece.size).join(', '),
    backgroundRepeat: 'no-repeat',
  }
}

const NO_MASK = Object.freeze({ backgroundImage: 'none' })
const rising = (colour, half, clear) => ramp('to top', colour, half, clear)
const fromLeft = (colour, half, clear) => ramp('to right', colour, half, clear)
const mask = (colour, pieces) => (colour ? layered(pieces(colour)) : NO_MASK)

// Style objects: bind them as the element's `:style`.
export const showcaseSlideMask = (colour) => mask(colour, (c) => rising(c, 30, 40))
export const aiCardMask = (colour) => mask(colour, (c) => rising(c, 25, 35))
export const gameBannerMask = (colour) => mask(colour, (c) => [...rising(c, 25, 35), ...fromLeft(c, 35, 45)])
export const recommendBannerMask = (colour) => mask(colour, (c) => fromLeft(c, 45, 55))
