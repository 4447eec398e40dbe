// Sizes for people: base 1024, units Bytes..TB, at most `decimals` places
// rounded half up, trailing zeros dropped ("1.5 KB", "1 MB", "1000 Bytes").
// Anything under `minUnit` reads "0 <minUnit>" (speeds show "0 KB" below 1 KiB).
export const SIZE_UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB']

function roundHalfUp(value, places) {
  return Number(Math.round(Number(`${value}e${places}`)) + `e-${places}`)
}

export function formatSize(bytes, decimals = 1, minUnit = 'Bytes') {
  const floor = Math.max(SIZE_UNITS.indexOf(minUnit), 0)
  let value = Number(bytes)
  if (!Number.isFinite(value) || value === 0) return `0 ${SIZE_UNITS[floor]}`
  let unit = 0
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  if (unit < floor) return `0 ${SIZE_UNITS[floor]}`
  const places = Math.max(Math.trunc(Number(decimals)) || 0, 0)
  return `${String(roundHalfUp(value, places))} ${SIZE_UNITS[unit]}`
}
