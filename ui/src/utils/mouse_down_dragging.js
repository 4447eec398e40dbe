// Window dragging on Windows 7, where the shell's drag regions do not work:
// a mouse-down directly on the element carrying the handler (not on one of
// its children) asks the back end to drag the window. The answer of
// is_windows_7 is asked once when this module loads; until it arrives,
// calls do nothing.
import { dragging, is_windows_7 } from '../api/backend.js'
import { quietly } from './quietly.js'

let windows7 = false

export const windows7Answer = Promise.resolve()
  .then(() => is_windows_7())
  .then(
    (answer) => (windows7 = answer === true),
    () => false,
  )

export function MouseDownDragging(event, windowName) {
  if (!windows7 || event.target !== event.currentTarget) return
  quietly(dragging({ name: windowName }))
}
