// @vitest-environment happy-dom
import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'

import SwiperItem from '../src/components/showcase/SwiperItem.vue'
import GameShowcase from '../src/pages/recommend/GameShowcase.vue'

vi.mock('../src/utils/dominant_color.js', () => ({ getDominantColor: vi.fn(async () => null) }))
vi.mock('../src/utils/detail_click.js', () => ({ DetailClick: vi.fn() }))
vi.mock('../src/components/DownloadItem.vue', () => ({ default: { template: '<div class="showcase-row" />' } }))

const entry = (id) => ({ app_id: id, snapshots: { cover: [{ snapshot_url: `http://c/cover/${id}/1.png` }] } })
const section = (activeIndex) => ({
  name: 'HomeFunplayRecommend',
  title: '游戏',
  list: [1, 2, 3].map(entry),
  activeIndex,
})

// An observer the test moves: `show(element, inView)` reports a change.
function fakeObserver() {
  const made = []
  class Observer {
    constructor(callback) {
      this.callback = callback
      this.targets = new Set()
      made.push(this)
    }
    observe(target) {
      this.targets.add(target)
    }
    unobserve(target) {
      this.targets.delete(target)
    }
  }
  const show = (element, inView) => {
    for (const o of made) if (o.targets.has(element)) o.callback([{ target: element, isIntersecting: inView }])
  }
  return { Observer, show }
}

afterEach(() => vi.unstubAllGlobals())

describe('game showcase', () => {
  it('plays its active item only while the showcase is in view, and goes on there when it is back', async () => {
    const { Observer, show } = fakeObserver()
    vi.stubGlobal('IntersectionObserver', Observer)
    const wrapper = mount(GameShowcase, { props: { section: section(4) } })
    const playing = () => wrapper.findAllComponents(SwiperItem).map((item) => item.props('autoplay'))
    const cases = [
      [true, [false, true, false]],
      [false, [false, false, false]],
      [true, [false, true, false]],
    ]
    for (const [inView, expected] of cases) {
      show(wrapper.find('.game-showcase').element, inView)
      await wrapper.vm.$nextTick()
      expect(playing()).toEqual(expected)
    }
    wrapper.unmount()
  })

  it('moves on to the next item, past the last to the first, when the active one asks', async () => {
    vi.stubGlobal('IntersectionObserver', fakeObserver().Observer)
    const shown = reactive({
      ...section(1),
      Next() {
        this.activeIndex++
      },
    })
    const wrapper = mount(GameShowcase, { props: { section: shown } })
    const items = () => wrapper.findAllComponents(SwiperItem)
    for (const expected of [
      [false, false, true],
      [true, false, false],
    ]) {
      items()
        .find((item) => item.props('autoplay'))
        .vm.$emit('next')
      await wrapper.vm.$nextTick()
      expect(items().map((item) => item.props('autoplay'))).toEqual(expected)
    }
    wrapper.unmount()
  })
})
