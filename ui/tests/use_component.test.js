import { afterEach, describe, expect, it, vi } from 'vitest'
import { isReactive } from 'vue'

import { buildSection, loadSection } from '../src/components/section/use_component.js'

const entries = (n) => Array.from({ length: n }, (_, i) => ({ app_id: 1001 + i }))
const reply = (n, extra = {}) => ({ component_code: 'C', component_name: '标题', component_data: entries(n), ...extra })

afterEach(() => vi.restoreAllMocks())

describe('section options', () => {
  it('options add fields and may replace InitFinish, never name, title or list', () => {
    const init = () => {}
    const section = buildSection('HomeAI', {
      type: 'download-item',
      height: 217,
      InitFinish: init,
      name: 'X',
      title: 'T',
      list: [1],
    })
    expect(isReactive(section)).toBe(true)
    expect(section).toMatchObject({ type: 'download-item', height: 217, name: 'HomeAI', title: '', list: [] })
    expect(section.InitFinish).toBe(init)
  })

  it('without options InitFinish does nothing', () => {
    expect(buildSection('C').InitFinish([])).toBeUndefined()
  })

  it('a counter option works through the reactive section', () => {
    const section = buildSection('HomeFunplayRecommend', {
      activeIndex: 0,
      Click(i) {
        this.activeIndex = i
      },
    })
    section.Click(3)
    expect(section.activeIndex).toBe(3)
  })
})

describe('section loading', () => {
  it.each([
    ['more entries than the size are cut', 12, 8, 8],
    ['fewer entries show what there is', 3, 8, 3],
    ['exactly the size', 8, 8, 8],
  ])('%s', async (_name, available, size, shown) => {
    const fetch = vi.fn(async () => reply(available))
    const init = vi.fn()
    const section = buildSection('C', { InitFinish: init })
    await loadSection(section, size, fetch)
    expect(fetch).toHaveBeenCalledWith({ componentCode: 'C', size, page: 1 })
    expect(section.title).toBe('标题')
    expect(section.list.map((e) => e.app_id)).toEqual(entries(shown).map((e) => e.app_id))
    expect(init).toHaveBeenCalledTimes(1)
    expect(init.mock.calls[0][0]).toBe(section.list)
  })

  it.each([
    ['missing', {}],
    ['not an array', { component_data: { a: 1 } }],
    ['null', { component_data: null }],
  ])('a %s entry list counts as empty', async (_name, extra) => {
    const section = buildSection('C')
    await loadSection(section, 8, async () => ({ component_name: '标题', ...extra }))
    expect(section.list).toEqual([])
    expect(section.title).toBe('标题')
  })

  it.each(['没有数据', 'error sending request'])('the failure %s leaves the section empty', async (text) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const init = vi.fn()
    const section = buildSection('C', { InitFinish: init })
    await loadSection(section, 8, async () => {
      throw text
    })
    expect(section.title).toBe('')
    expect(section.list).toEqual([])
    expect(init).not.toHaveBeenCalled()
    expect(error).toHaveBeenCalledWith('[Component]', 'C', text)
  })

  it('a throwing InitFinish keeps the loaded list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const section = buildSection('C', {
      InitFinish: () => {
        throw new Error('boom')
      },
    })
    await loadSection(section, 8, async () => reply(2))
    expect(section.list).toHaveLength(2)
  })
})
