import { describe, expect, it } from 'vitest'

import { formatDate } from '../src/utils/format_date.js'
import { formatSize } from '../src/utils/format_size.js'
import { imageUrl } from '../src/utils/image_url.js'
import { isBlockedKey } from '../src/utils/key_blocking.js'

describe('formatSize', () => {
  it.each([
    [[0], '0 Bytes'],
    [[0, 1, 'KB'], '0 KB'],
    [[500, 1, 'KB'], '0 KB'],
    [[2048, 1, 'KB'], '2 KB'],
    [[1536], '1.5 KB'],
    [[1024], '1 KB'],
    [[1000], '1000 Bytes'],
    [[1048576], '1 MB'],
    [[1536, 1, 'parsecs'], '1.5 KB'],
    [[1000, 1, 'parsecs'], '1000 Bytes'],
    [[-5], '-5 Bytes'],
    [[1024 ** 4 * 1024], '1024 TB'],
    [[1024 ** 4 * 2048], '2048 TB'],
    [[1126, 1], '1.1 KB'],
    [[1075, 2], '1.05 KB'],
    [[1587, 0], '2 KB'],
    [[1587, -3], '2 KB'],
    [[1.5 * 1024 ** 3, 2], '1.5 GB'],
    [[123456789, 2], '117.74 MB'],
    [[2 * 1024 ** 3, 1, 'MB'], '2 GB'],
    [[1048575, 1, 'MB'], '0 MB'],
  ])('formatSize(%j) = %s', (args, text) => {
    expect(formatSize(...args)).toBe(text)
  })
})

describe('formatDate', () => {
  const when = new Date(2025, 1, 9, 15, 4, 5)
  it.each([
    [[when], '2025-02-09 15:04:05'],
    [[when, 'yyyy-MM-dd'], '2025-02-09'],
    [[when.getTime(), 'yyyy/MM/dd'], '2025/02/09'],
    [[new Date(2024, 11, 31, 0, 0, 9), 'hh:mm:ss'], '00:00:09'],
    [[when, 'dd.MM.yyyy dd'], '09.02.2025 09'],
    [[when, '发布于 yyyy 年'], '发布于 2025 年'],
    [[new Date(5, 0, 1, 23, 59, 0).setFullYear(5), 'yyyy hh:mm'], '5 23:59'],
  ])('formatDate(%j) = %s', (args, text) => {
    expect(formatDate(...args)).toBe(text)
  })
})

describe('imageUrl', () => {
  it('puts the remote address after the scheme origin unencoded', () => {
    expect(imageUrl('https://img.example/a b.png?x=1&y=%20')).toBe(
      'app://localhost/https://img.example/a b.png?x=1&y=%20',
    )
  })
})

describe('blocked keys', () => {
  it.each([
    [{ key: 'F5' }, true],
    [{ key: 'F12' }, true],
    [{ key: 'F' }, false],
    [{ key: 'f' }, false],
    [{ key: 'F', shiftKey: true }, false],
    [{ key: 'Fn' }, false],
    [{ key: 'a', altKey: true }, true],
    [{ key: 'Alt', altKey: true }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'f', ctrlKey: true }, true],
    [{ key: 'p', ctrlKey: true }, true],
    [{ key: '+', ctrlKey: true }, true],
    ...['a', 'x', 'c', 'v', 'z', 'y', 'C', 'V'].map((key) => [{ key, ctrlKey: true }, false]),
    [{ key: 'Enter' }, false],
  ])('%j blocked: %s', (event, blocked) => {
    expect(isBlockedKey(event)).toBe(blocked)
  })
})
