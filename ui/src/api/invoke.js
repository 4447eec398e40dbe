// The page side of the command bridge. The shell puts `window.__VEMORA__` into
// every page before the page's scripts run:
//   invoke(name, args) -> Promise of the JSON reply; rejects with the error text
//   listen(event, handler) -> Promise of an unlisten function; handler gets {event, payload}
//   once(event, handler) -> the same, ended on the first delivery
// Opened outside the program (a plain browser) there is no bridge: calls
// reject with a text instead of throwing, like a failed command.

export const NO_BRIDGE = 'bridge not available'

function bridge() {
  return globalThis.window?.__VEMORA__ ?? null
}

export function invoke(name, args = {}) {
  const b = bridge()
  if (!b) return Promise.reject(NO_BRIDGE)
  return b.invoke(name, args)
}

export function listenEvent(event, handler) {
  const b = bridge()
  if (!b) return Promise.reject(NO_BRIDGE)
  return b.listen(event, handler)
}

export function onceEvent(event, handler) {
  const b = bridge()
  if (!b) return Promise.reject(NO_BRIDGE)
  return b.once(event, handler)
}
