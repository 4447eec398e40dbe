// Starts fetching the modules and style sheets of the window "main"'s first
// route while the entry module itself is still loading, instead of once the
// router asks for them: a small inline script in the store page that adds
// the preload links when the page opens at the site root (the window
// "setting" opens elsewhere and loads none of them).

// [rel, href] of every style sheet and module that the given route modules
// load with them, the entry's own excluded; each chunk's style sheets come
// after those of what it imports, in the order the router's loader adds
// them.
export function firstRouteLinks(bundle, routeModules) {
  const chunks = Object.values(bundle).filter((item) => item.type === 'chunk')
  const byFile = new Map(chunks.map((chunk) => [chunk.fileName, chunk]))
  const scripts = new Set()
  const styles = new Set()
  const visit = (chunk) => {
    if (!chunk || chunk.isEntry || scripts.has(chunk.fileName)) return
    scripts.add(chunk.fileName)
    for (const file of chunk.imports) visit(byFile.get(file))
    for (const css of chunk.viteMetadata?.importedCss ?? []) styles.add(css)
  }
  for (const module of routeModules) {
    const chunk = chunks.find((candidate) => candidate.facadeModuleId?.endsWith(module))
    if (!chunk) throw new Error(`first route module ${module} is in no chunk`)
    visit(chunk)
  }
  return [
    ...[...styles].map((file) => ['stylesheet', '/' + file]),
    ...[...scripts].map((file) => ['modulepreload', '/' + file]),
  ]
}

export function preloadScript(links) {
  return (
    `if(location.pathname==='/')for(const[r,h]of${JSON.stringify(links)}){` +
    `const l=document.createElement('link');l.rel=r;l.href=h;l.crossOrigin='';document.head.appendChild(l)}`
  )
}

export function firstRoutePreload(routeModules) {
  return {
    name: 'vemora-first-route-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        if (!bundle) return html
        return [{ tag: 'script', children: preloadScript(firstRouteLinks(bundle, routeModules)), injectTo: 'head' }]
      },
    },
  }
}
