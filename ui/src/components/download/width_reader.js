// The buttons' rendered widths, read together once per frame. A button that
// read offsetWidth in its own mounted hook would force a layout of the page
// each time some other component had written a style since the previous
// read, so a page of forty rows could lay itself out forty times while it
// mounts. Reads queued here are done in one animation-frame callback, before
// that frame's layout: one layout for all of them, and the widths are known
// before the frame is painted.
const queue = new Map()
let frame = null

function readAll() {
  frame = null
  const due = [...queue]
  queue.clear()
  const widths = due.map(([element]) => element.offsetWidth ?? 0)
  due.forEach(([, report], at) => report(widths[at]))
}

// Calls `report` with the element's width at the next frame; the returned
// function cancels a read that has not been done yet.
export function readWidthSoon(element, report) {
  queue.set(element, report)
  if (frame === null) frame = requestAnimationFrame(readAll)
  return () => {
    queue.delete(element)
    if (queue.size === 0 && frame !== null) {
      cancelAnimationFrame(frame)
      frame = null
    }
  }
}
