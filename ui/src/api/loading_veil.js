// The store page's loading veil. It covers the card only on the first load
// of the window "main" (the page's address is exactly the site root) and is
// lifted for good at the first of: the event "main_show", `is_start`
// answering true (the splash sequence already ended), or 5 s after mount.
import { quietly } from '../utils/quietly.js'

export const VEIL_TIMEOUT_MS = 5000

export function startsVeiled(location) {
  return location.pathname === '/' && location.search === '' && location.hash === ''
}

// `lift` runs at most once. `backend` gives onceEvent and is_start;
// `setTimer` is setTimeout (replaceable in tests).
export function watchLoadingVeil({ backend, setTimer, lift }) {
  let lifted = false
  const liftOnce = () => {
    if (lifted) return
    lifted = true
    lift()
  }
  quietly(backend.onceEvent('main_show', liftOnce))
  setTimer(liftOnce, VEIL_TIMEOUT_MS)
  backend.is_start().then(
    (finished) => {
      if (finished === true) liftOnce()
    },
    () => {},
  )
}
