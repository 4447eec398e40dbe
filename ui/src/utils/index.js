// The helpers every page uses.
export { formatSize } from './format_size.js'
export { formatDate } from './format_date.js'
export { imageUrl } from './image_url.js'
export { DetailClick } from './detail_click.js'
export { getAppName } from './app_name.js'
export { scrollRoot, scrollToTop } from './scroll_top.js'
