import { describe, expect, it } from 'vitest'

import { TEXT, aboutVersionLine, freedText, searchEmptyText, searchHeading } from '../../src/pages/model/texts.js'

const codes = (s) => [...s].map((ch) => ch.codePointAt(0).toString(16))

describe('page texts, punctuation included', () => {
  it.each([
    ['latestVersion', '最新版本：', 'ff1a'],
    ['updatedAt', '更新时间：', 'ff1a'],
    ['installedAt', '安装时间：', 'ff1a'],
    ['version', '版本：', 'ff1a'],
    ['aboutVersion', '版本号: ', '20'],
    ['linkSeparator', ' ｜ ', '20'],
    ['freedBefore', '，共释放 ', '20'],
    ['freedAfter', ' 空间', '95f4'],
    ['searchResults', ' 搜索结果(', '28'],
    ['searchEmptyBefore', '暂无“', '201c'],
    ['searchEmptyAfter', '”的搜索结果，', 'ff0c'],
    ['feedback', '我要反馈', '9988'],
    ['guess', '猜您喜欢', '6b22'],
    ['uninstalled', '卸载完成', '6210'],
    ['uninstalling', '正在卸载中...', '2e'],
    ['downloads', ' 下载', '8f7d'],
  ])('%s is %j, ending in U+%s', (key, text, last) => {
    expect(TEXT[key]).toBe(text)
    expect(codes(TEXT[key]).at(-1)).toBe(last)
  })

  it('the full-width marks are the full-width code points', () => {
    expect(codes(TEXT.linkSeparator)).toEqual(['20', 'ff5c', '20'])
    expect(codes(TEXT.freedBefore)[0]).toBe('ff0c')
    expect(TEXT.aboutVersion).not.toContain('：')
    expect(TEXT.version).not.toContain(':')
  })

  it.each([
    [searchHeading('笔记', 3), '笔记 搜索结果(3)'],
    [searchEmptyText('无此应用'), '暂无“无此应用”的搜索结果，'],
    [aboutVersionLine('V1.0.2.0'), '版本号: V1.0.2.0'],
    [freedText('1.5 MB'), '，共释放 1.5 MB 空间'],
  ])('%j', (made, expected) => {
    expect(made).toBe(expected)
  })
})
