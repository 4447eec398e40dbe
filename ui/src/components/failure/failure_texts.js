// The texts of a page whose catalogue answer failed.
export const FAILURE_TEXT = Object.freeze({
  unreachable: '无法连接应用商店，请检查网络后重试',
  retry: '重试',
})
