import { describe, expect, it } from 'vitest'

import { coverUrl, tintByFirstCover } from '../src/components/showcase/cover_colours.js'
import { buildSection, loadSection } from '../src/components/section/use_component.js'

const entry = (id, ...covers) => ({
  app_id: id,
  snapshots: { cover: covers.map((snapshot_url) => ({ snapshot_url })) },
})

describe('cover colours', () => {
  it('reads the first cover; entries without covers give an empty address', () => {
    expect(coverUrl(entry(1, 'a', 'b'))).toBe('a')
    expect(coverUrl(entry(1))).toBe('')
    expect(coverUrl({ app_id: 1 })).toBe('')
    expect(coverUrl({ snapshots: null })).toBe('')
  })

  it('every loaded entry with a cover gets the colour of its first cover as bg', async () => {
    const asked = []
    let finished
    const section = buildSection('AIBanner', {
      InitFinish(list) {
        finished = tintByFirstCover(async (url) => {
          asked.push(url)
          return '#0a0b0c'
        }).call(this, list)
      },
    })
    await loadSection(section, 6, async () => ({ component_data: [entry(1, 'a', 'z'), entry(2), entry(3, 'c')] }))
    await finished
    expect(asked).toEqual(['a', 'c'])
    expect(section.list.map((e) => e.bg)).toEqual(['#0a0b0c', undefined, '#0a0b0c'])
  })

  it('a colour for an entry no longer listed is dropped', async () => {
    let release
    const section = buildSection('GameBanner')
    section.list = [entry(1, 'a')]
    const kept = section.list[0]
    const done = tintByFirstCover(
      () =>
        new Promise((r) => {
          release = r
        }),
    ).call(section, section.list)
    section.list = []
    release('#010101')
    await done
    expect(kept.bg).toBeUndefined()
  })
})
