// The "更多" link of a section: the more page for one component code, with
// the frame's back button.
import router from '../../router.js'

export function moreLocation(code) {
  return { name: 'more', params: { name: code }, query: { back: 'true' } }
}

export function openMore(code, to = router) {
  return to.push(moreLocation(code))
}
