// Remote pictures go through the back end's image cache, which the shell
// serves under the custom scheme "app". Everything after the first "/" is the
// remote address, passed as received (not encoded).
export const IMAGE_ORIGIN = 'app://localhost'

export function imageUrl(url) {
  return `${IMAGE_ORIGIN}/${url ?? ''}`
}
