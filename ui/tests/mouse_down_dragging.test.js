// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'

const dragged = []
let windows7 = true
vi.mock('../src/api/backend.js', () => ({
  is_windows_7: () => Promise.resolve(windows7),
  dragging: (args) => {
    dragged.push(args)
    return Promise.resolve(null)
  },
}))

// The module as a page loads it, once the answer of is_windows_7 is in.
async function loadedOn(isWindows7) {
  windows7 = isWindows7
  vi.resetModules()
  const module = await import('../src/utils/mouse_down_dragging.js')
  await module.windows7Answer
  return module.MouseDownDragging
}

describe('mouse-down dragging', () => {
  beforeEach(() => {
    dragged.length = 0
  })

  it.each([
    ['on Windows 7 the drag area itself drags its window once', true, 'area', [{ name: 'main' }]],
    ['on Windows 7 a child of the drag area drags nothing', true, 'child', []],
    ['elsewhere the drag area drags nothing', false, 'area', []],
  ])('%s', async (_, isWindows7, pressed, expected) => {
    const MouseDownDragging = await loadedOn(isWindows7)
    const area = document.createElement('div')
    const child = area.appendChild(document.createElement('button'))
    area.addEventListener('mousedown', (event) => MouseDownDragging(event, 'main'))
    const target = pressed === 'area' ? area : child
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(dragged).toEqual(expected)
  })
})
