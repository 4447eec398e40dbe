import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'

import {
  IDLE,
  UNINSTALLED,
  UNINSTALLING,
  createUninstallModel,
  displayedPrograms,
  namesKey,
  totalSize,
} from '../../src/pages/model/uninstall_list.js'

const program = (name, extra = {}) => ({
  name,
  version: '1.0',
  icon: '',
  install_date: '2025-01-02',
  publisher: 'p',
  estimate_size: 1024,
  update: null,
  ...extra,
})

describe('displayed list', () => {
  const a = program('A')
  const b = program('B')
  const c = program('C')
  it.each([
    ['no states: the installed list as it is', [a, b], [], [], ['A', 'B']],
    ['an uninstalled program that left the list stays, at the end', [b], [['A', UNINSTALLED]], [a], ['B', 'A']],
    ['one still installed is not repeated', [a, b], [['A', UNINSTALLED]], [a], ['A', 'B']],
    ['uninstalling without a snapshot and gone: skipped', [b], [['A', UNINSTALLING]], [], ['B']],
    ['idle states add nothing', [b], [['A', IDLE]], [a], ['B']],
    [
      'several, in the order their states began',
      [c],
      [
        ['B', UNINSTALLED],
        ['A', UNINSTALLED],
      ],
      [a, b],
      ['C', 'B', 'A'],
    ],
  ])('%s', (_name, installed, states, snapshots, expected) => {
    const shown = displayedPrograms(installed, new Map(states), new Map(snapshots.map((p) => [p.name, p])))
    expect(shown.map((p) => p.name)).toEqual(expected)
  })

  it('totals and the change key', () => {
    expect(totalSize([program('A', { estimate_size: 5 }), program('B', { estimate_size: 7 })])).toBe(12)
    expect(namesKey([a, b])).not.toBe(namesKey([b, a]))
    expect(namesKey([a])).toBe(namesKey([{ ...a, version: '2' }]))
  })
})

describe('uninstall model', () => {
  let store
  let uninstall
  let programInit
  let model

  beforeEach(() => {
    vi.useFakeTimers()
    store = reactive({ list: [program('A', { estimate_size: 2048 }), program('B')] })
    uninstall = vi.fn()
    programInit = vi.fn()
    model = createUninstallModel({ programs: () => store.list, uninstall, programInit })
    model.Rebuild()
  })
  afterEach(() => vi.useRealTimers())

  it('a success keeps the row, from the snapshot taken at the click, after the list drops it', async () => {
    let answer
    uninstall.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const done = model.Uninstall('A')
    expect(model.stateOf('A')).toBe(UNINSTALLING)
    // The back end refreshes the list before it replies.
    store.list = [program('B')]
    answer({ code: 0, msg: '', data: true })
    await done
    expect(model.stateOf('A')).toBe(UNINSTALLED)
    expect(model.snapshots.get('A')).toEqual({
      name: 'A',
      estimate_size: 2048,
      publisher: 'p',
      install_date: '2025-01-02',
      version: '1.0',
      icon: '',
    })
    vi.advanceTimersByTime(50)
    expect(model.shown.map((p) => p.name)).toEqual(['B', 'A'])
    expect(uninstall).toHaveBeenCalledWith('A')
  })

  it('the row stays, uninstalling, when the list drops it before the reply', async () => {
    let answer
    uninstall.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const done = model.Uninstall('A')
    vi.advanceTimersByTime(50)
    store.list = [program('B')]
    model.Schedule()
    vi.advanceTimersByTime(50)
    expect(model.shown.map((p) => [p.name, model.stateOf(p.name)])).toEqual([
      ['B', IDLE],
      ['A', UNINSTALLING],
    ])
    answer({ code: 0, msg: '', data: true })
    await done
    vi.advanceTimersByTime(50)
    expect(model.shown.map((p) => [p.name, model.stateOf(p.name)])).toEqual([
      ['B', IDLE],
      ['A', UNINSTALLED],
    ])
  })

  it.each([
    ['a non-zero code', () => Promise.resolve({ code: 1, msg: 'x', data: null })],
    ['a rejection', () => Promise.reject('失败')],
  ])('%s returns the row to idle', async (_name, reply) => {
    uninstall.mockImplementation(reply)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await model.Uninstall('A')
    expect(model.stateOf('A')).toBe(IDLE)
    expect(model.snapshots.size).toBe(0)
  })

  it('an unknown name does nothing', async () => {
    await model.Uninstall('Z')
    expect(uninstall).not.toHaveBeenCalled()
    expect(model.states.size).toBe(0)
  })

  it('rebuilds 50 ms after the last of a burst of triggers', () => {
    store.list = [program('B')]
    model.Schedule()
    vi.advanceTimersByTime(30)
    model.Schedule()
    vi.advanceTimersByTime(49)
    expect(model.shown.map((p) => p.name)).toEqual(['A', 'B'])
    vi.advanceTimersByTime(1)
    expect(model.shown.map((p) => p.name)).toEqual(['B'])
  })

  it('sends program_init on leaving only after a success', async () => {
    model.Leave()
    expect(programInit).not.toHaveBeenCalled()
    uninstall.mockResolvedValue({ code: 0, msg: '', data: true })
    await model.Uninstall('B')
    model.Leave()
    expect(programInit).toHaveBeenCalledTimes(1)
  })

  it('several uninstalls run at once, each writing only its own state', async () => {
    const answers = {}
    uninstall.mockImplementation((name) => new Promise((resolve) => (answers[name] = resolve)))
    const first = model.Uninstall('A')
    const second = model.Uninstall('B')
    answers.B({ code: 1 })
    await second
    expect([model.stateOf('A'), model.stateOf('B')]).toEqual([UNINSTALLING, IDLE])
    answers.A({ code: 0 })
    await first
    expect([model.stateOf('A'), model.stateOf('B')]).toEqual([UNINSTALLED, IDLE])
  })
})
