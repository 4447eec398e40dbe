// Texts of the category, search, detail, update, uninstall and settings
// pages that carry punctuation of both widths. They are kept in one place so
// that a full-width colon never turns into an ASCII one by a stray edit:
// the row labels end in the full-width "：", the settings version line in an
// ASCII ": " with a space.

export const TEXT = Object.freeze({
  latestVersion: '最新版本：',
  updatedAt: '更新时间：',
  installedAt: '安装时间：',
  version: '版本：',
  aboutVersion: '版本号: ',
  linkSeparator: ' ｜ ',
  freedBefore: '，共释放 ',
  freedAfter: ' 空间',
  uninstalled: '卸载完成',
  uninstalling: '正在卸载中...',
  downloads: ' 下载',
  searchResults: ' 搜索结果(',
  searchEmptyBefore: '暂无“',
  searchEmptyAfter: '”的搜索结果，',
  feedback: '我要反馈',
  guess: '猜您喜欢',
  noValue: '-',
})

export const searchHeading = (keyword, total) => `${keyword}${TEXT.searchResults}${total})`

export const searchEmptyText = (keyword) => `${TEXT.searchEmptyBefore}${keyword}${TEXT.searchEmptyAfter}`

export const aboutVersionLine = (version) => `${TEXT.aboutVersion}${version}`

export const freedText = (sizeText) => `${TEXT.freedBefore}${sizeText}${TEXT.freedAfter}`
