// The smallest move of a download bar, in percentage points, that glides
// rather than being drawn at once: a point is 0.54 px of the row skins' bar.
export const GLIDE_MIN_POINTS = 2
