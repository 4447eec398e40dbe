// Element Plus's loading overlay with its style sheet, in a module of its
// own so that it loads apart from the page that uses it (lazy_loading.js).
import 'element-plus/es/components/loading/style/css.mjs'

export { vLoading } from 'element-plus/es/components/loading/index.mjs'
