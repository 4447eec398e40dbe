// The content area asks the routed page for more items when it is scrolled
// to within 50 px of its end; the pages guard against loading twice.
export const LOAD_MORE_MARGIN_PX = 50

export function nearBottom({ scrollTop, clientHeight, scrollHeight }) {
  return scrollTop + clientHeight + LOAD_MORE_MARGIN_PX >= scrollHeight
}

// Pages that scroll themselves get no LoadMore from the frame.
export const SELF_SCROLLING_ROUTES = new Set(['all-category', 'detail'])
