// Install failures as the user meets them: each is named, and they come one
// dialog at a time.
//
// Naming: "install_error" carries only the app id; the download list's
// entry of that app gives its name, or else the app's cached catalogue
// record. Failures are handed on in the order they came, also when one name
// has to be looked up and the next one's is at hand.
//
// The queue: a failure that comes while one is shown waits behind it (a
// one-click update of many programs may fail several); confirming the shown
// one brings the next. None is dropped, none replaces the one open.

// A catalogue that does not answer holds no failure back for longer than
// this; the dialog then shows it without the name.
export const NAME_LOOKUP_BOUND_MS = 2000

// payload -> Promise of the payload with `app_name` (empty when unknown).
// entryName(appId) -> the name at hand or undefined; lookupName(appId) ->
// Promise of the name.
export async function namedInstallError(payload, { entryName, lookupName, boundMs = NAME_LOOKUP_BOUND_MS }) {
  let name = entryName(payload?.app_id)
  if (!name) {
    let timer
    const bound = new Promise((resolve) => (timer = setTimeout(resolve, boundMs)))
    try {
      name = await Promise.race([lookupName(payload?.app_id), bound])
    } catch (error) {
      console.warn('[Install] 读取应用名称失败:', error)
    } finally {
      clearTimeout(timer)
    }
  }
  return { ...payload, app_name: typeof name === 'string' ? name : '' }
}

// A hand-on that keeps the order of the failures: hand(payload) names it and
// then calls deliver(named), each after the one before.
export function createNamedHandOn(deliver, names) {
  let last = Promise.resolve()
  return (payload) => {
    const named = namedInstallError(payload, names)
    last = last.then(() => named).then(deliver)
    return last
  }
}

// The failures waiting for the dialog, first shown. Each gets a serial, so
// the dialog can tell one failure from the next of the same app.
export function createInstallErrorQueue() {
  let serial = 0
  return {
    add: (queue, error) => (error ? [...queue, { serial: ++serial, error }] : queue),
    rest: (queue) => queue.slice(1),
  }
}

// Confirming the install-error dialog: "delete_record" drops the download
// row first and keeps the dialog open when that fails, so the user may try
// again; "retry" only closes it.
export async function confirmInstallError(error, deleteRecord) {
  if (error?.action === 'delete_record') await deleteRecord({ appId: error.app_id })
  return null
}
