// @vitest-environment happy-dom
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import AppCoverCard from '../src/components/showcase/AppCoverCard.vue'
import { getDominantColor } from '../src/utils/dominant_color.js'
import { fakeObserver } from './fake_observer.js'

vi.mock('../src/utils/dominant_color.js', () => ({ getDominantColor: vi.fn(async () => '#203040') }))
vi.mock('../src/utils/detail_click.js', () => ({ DetailClick: vi.fn() }))
vi.mock('../src/components/DownloadItem.vue', () => ({ default: { template: '<div class="card-row" />' } }))

// Nothing is near the view until `reach` is called.
let reach
beforeEach(() => {
  const fake = fakeObserver({ near: false })
  reach = fake.reach
  getDominantColor.mockClear()
  vi.stubGlobal('IntersectionObserver', fake.Observer)
})
afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('app cover card', () => {
  it("reads its cover's colour only once it first comes near the view, then tints its mask", async () => {
    const wrapper = mount(AppCoverCard, {
      props: { app_id: 7, snapshots: { cover: [{ snapshot_url: 'http://c/7.png' }] } },
      attachTo: document.body,
    })
    await flushPromises()
    expect(getDominantColor).not.toHaveBeenCalled()
    expect(wrapper.find('.fixed-item-mask').classes()).not.toContain('shown')
    reach()
    await flushPromises()
    expect(getDominantColor.mock.calls).toEqual([['http://c/7.png']])
    expect(wrapper.find('.fixed-item-mask').classes()).toContain('shown')
    wrapper.unmount()
  })

  it('asks for no colour for an entry without covers', async () => {
    const wrapper = mount(AppCoverCard, { props: { app_id: 7 }, attachTo: document.body })
    reach()
    await flushPromises()
    expect(getDominantColor).not.toHaveBeenCalled()
    wrapper.unmount()
  })
})
