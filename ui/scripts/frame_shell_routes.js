// The route table of the frame's shell (scripts/frame_shell.js): every page
// of the frame replaced by an empty one, as the frame first paints its
// content area.
export function shellRoutes(routes) {
  const empty = { name: 'EmptyPage', render: () => null }
  return routes.map((route) =>
    route.children ? { ...route, children: route.children.map((child) => ({ ...child, component: empty })) } : route,
  )
}
