import { describe, expect, it } from 'vitest'

import { uninstallRowTexts, updateRowTexts, updateRowView } from '../../src/pages/model/program_rows.js'
import { IDLE, UNINSTALLED, UNINSTALLING } from '../../src/pages/model/uninstall_list.js'

// Stand-ins that show what they were given.
const formatSize = (bytes) => `size(${bytes})`
const formatDate = (ms, pattern) => `date(${ms},${pattern})`
const fmt = { formatSize, formatDate }

const update = { app_id: 1001, desc: 'd', star: '4.5', size: 1536, updated_at: 1739113445000, version: '2.0' }

describe('update row texts', () => {
  it.each([
    [
      'with an update',
      { update },
      { star: '4.5', size: 'size(1536)', version: '最新版本：2.0', time: '更新时间：date(1739113445000,yyyy-MM-dd)' },
    ],
    ['an update time of 0', { update: { ...update, updated_at: 0 } }, { time: '更新时间：-' }],
    ['no update time', { update: { ...update, updated_at: undefined } }, { time: '更新时间：-' }],
    ['no update', { update: null }, { star: '', size: '-', version: '最新版本：', time: '更新时间：-' }],
  ])('%s', (_name, program, expected) => {
    expect(updateRowTexts(program, fmt)).toMatchObject(expected)
  })

  it.each([
    [undefined, { info: true, progress: false, install: false, open: false }],
    ['resume', { info: true, progress: false, install: false, open: false }],
    ['update', { info: true, progress: false, install: false, open: false }],
    ['start', { info: true, progress: false, install: false, open: false }],
    ['installing', { info: false, progress: false, install: false, open: false }],
    ['progress', { info: false, progress: true, install: false, open: false }],
    ['install', { info: false, progress: false, install: true, open: false }],
    ['open', { info: false, progress: false, install: false, open: true }],
  ])('button state %s shows %j', (state, expected) => {
    expect(updateRowView(state)).toEqual(expected)
  })
})

describe('uninstall row texts', () => {
  const program = { name: 'A', estimate_size: 2048, install_date: '2025-01-02', version: '3.1' }
  it.each([
    [
      'idle',
      program,
      IDLE,
      null,
      { size: 'size(2048)', installed: '安装时间：2025-01-02', version: '版本：3.1', done: null },
    ],
    ['idle, size 0', { ...program, estimate_size: 0 }, IDLE, null, { size: '-' }],
    ['uninstalling', program, UNINSTALLING, null, { size: 'size(2048)', version: null, done: null }],
    [
      'uninstalled',
      program,
      UNINSTALLED,
      program,
      { size: null, installed: null, version: null, done: '卸载完成，共释放 size(2048) 空间' },
    ],
    ['uninstalled, nothing freed', program, UNINSTALLED, { ...program, estimate_size: 0 }, { done: '卸载完成' }],
  ])('%s', (_name, row, state, snapshot, expected) => {
    expect(uninstallRowTexts(row, state, snapshot, fmt)).toMatchObject(expected)
  })
})
