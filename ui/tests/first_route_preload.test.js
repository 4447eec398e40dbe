import { describe, expect, it } from 'vitest'

import { firstRouteLinks, preloadScript } from '../scripts/first_route_preload.js'

const chunk = (fileName, facadeModuleId, imports = [], css = [], isEntry = false) => ({
  type: 'chunk',
  fileName,
  facadeModuleId,
  imports,
  isEntry,
  viteMetadata: { importedCss: new Set(css) },
})

const bundle = {
  'assets/index.js': chunk('assets/index.js', '/ui/index.html', [], ['assets/index.css'], true),
  'assets/Frame.js': chunk(
    'assets/Frame.js',
    '/ui/src/pages/Frame.vue',
    ['assets/index.js', 'assets/store.js'],
    ['assets/Frame.css'],
  ),
  'assets/store.js': chunk('assets/store.js', null, ['assets/index.js'], ['assets/store.css']),
  'assets/Recommend.js': chunk(
    'assets/Recommend.js',
    '/ui/src/pages/RecommendPage.vue',
    ['assets/store.js', 'assets/slider.js'],
    ['assets/Recommend.css'],
  ),
  'assets/slider.js': chunk('assets/slider.js', null, [], ['assets/slider.css']),
  'assets/Setting.js': chunk(
    'assets/Setting.js',
    '/ui/src/pages/SettingPage.vue',
    ['assets/index.js'],
    ['assets/Setting.css'],
  ),
  'assets/index.css': { type: 'asset', fileName: 'assets/index.css' },
}

describe('first route preload', () => {
  it('lists the route modules with what they import, style sheets after their imports, the entry left out', () => {
    expect(firstRouteLinks(bundle, ['src/pages/Frame.vue', 'src/pages/RecommendPage.vue'])).toEqual([
      ['stylesheet', '/assets/store.css'],
      ['stylesheet', '/assets/Frame.css'],
      ['stylesheet', '/assets/slider.css'],
      ['stylesheet', '/assets/Recommend.css'],
      ['modulepreload', '/assets/Frame.js'],
      ['modulepreload', '/assets/store.js'],
      ['modulepreload', '/assets/Recommend.js'],
      ['modulepreload', '/assets/slider.js'],
    ])
  })

  it('fails the build when a route module is in no chunk (renamed, say)', () => {
    expect(() => firstRouteLinks(bundle, ['src/pages/Gone.vue'])).toThrow('src/pages/Gone.vue')
  })

  it.each([
    ['/', 2],
    ['/setting', 0],
    ['/ai', 0],
  ])('at %s the page adds %i links', (pathname, count) => {
    const added = []
    const document = {
      createElement: () => ({}),
      head: { appendChild: (link) => added.push(link) },
    }
    new Function(
      'location',
      'document',
      preloadScript([
        ['stylesheet', '/a.css'],
        ['modulepreload', '/a.js'],
      ]),
    )({ pathname }, document)
    expect(added.length).toBe(count)
    if (count) expect(added[1]).toEqual({ rel: 'modulepreload', href: '/a.js', crossOrigin: '' })
  })
})
