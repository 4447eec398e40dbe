// A directive that stands in for one loaded later: until the real one has
// arrived, an element that asks for it (a true value) starts the load, and
// the real directive then takes the element with the value it has by then;
// from there on every hook goes straight to the real one. An element whose
// value stays false costs nothing, so the frame's loading overlay (shown
// only for the detail page) keeps Element Plus out of the frame's first
// paint. `load` resolves to the directive; `warm` loads it ahead of need.
export function createLazyDirective(load) {
  let real = null
  let loading = null
  const waiting = new Map() // element -> its latest binding, until the real directive is there
  const fetch = () =>
    (loading ??= load().then((directive) => {
      real = directive
      for (const [el, binding] of waiting) real.mounted?.(el, binding)
      waiting.clear()
      return directive
    }))
  const hook =
    (name) =>
    (el, binding, ...rest) => {
      if (real) return real[name]?.(el, binding, ...rest)
      if (name === 'unmounted') return void waiting.delete(el)
      if (binding.value) waiting.set(el, binding)
      else waiting.delete(el)
      if (binding.value) fetch()
    }
  return { mounted: hook('mounted'), updated: hook('updated'), unmounted: hook('unmounted'), warm: fetch }
}

export const vLoading = createLazyDirective(() => import('./loading_directive.js').then((module) => module.vLoading))
