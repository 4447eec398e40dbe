// @vitest-environment happy-dom
import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'

import { useReached, watchInView } from '../src/utils/in_view.js'

// An IntersectionObserver stand-in whose instances are kept, to report by hand.
function fakeObserverClass() {
  return class FakeObserver {
    static made = []
    constructor(callback, options) {
      this.callback = callback
      this.options = options
      this.watched = new Set()
      FakeObserver.made.push(this)
    }
    observe(element) {
      this.watched.add(element)
    }
    unobserve(element) {
      this.watched.delete(element)
    }
    report(...changes) {
      this.callback(changes.map(([target, isIntersecting]) => ({ target, isIntersecting })))
    }
  }
}

describe('watchInView', () => {
  it('serves every element with one observer reaching beyond the view, and tells each its own changes', () => {
    const Observer = fakeObserverClass()
    const a = {}
    const b = {}
    const heard = []
    const stopA = watchInView(a, (inView) => heard.push(['a', inView]), { Observer })
    watchInView(b, (inView) => heard.push(['b', inView]), { Observer })
    expect(Observer.made).toHaveLength(1)
    const [observer] = Observer.made
    expect(observer.options.rootMargin).toBe('50%')
    observer.report([a, false], [b, true])
    expect(heard).toEqual([
      ['a', false],
      ['b', true],
    ])
    stopA()
    expect(observer.watched.has(a)).toBe(false)
    observer.report([a, true])
    expect(heard).toHaveLength(2)
  })

  it("measures the margin against the element's scroll box: one observer per box, the window's outside them", () => {
    const Observer = fakeObserverClass()
    const content = document.createElement('main')
    content.className = 'content'
    const template = document.createElement('div')
    template.className = 'detail-scroll template'
    const inContent = [document.createElement('div'), document.createElement('div')]
    const inTemplate = document.createElement('div')
    const header = document.createElement('div')
    content.append(...inContent, template)
    template.append(inTemplate)
    document.body.append(content, header)
    for (const element of [...inContent, inTemplate, header]) watchInView(element, () => {}, { Observer })
    expect(Observer.made.map((observer) => observer.options.root)).toEqual([content, template, null])
    expect(Observer.made.map((observer) => observer.watched.size)).toEqual([2, 1, 1])
    expect(Observer.made.every((observer) => observer.options.rootMargin === '50%')).toBe(true)
  })

  it('does nothing without an observer or an element', () => {
    expect(watchInView({}, () => {}, { Observer: undefined })()).toBeUndefined()
    expect(watchInView(null, () => {}, { Observer: fakeObserverClass() })()).toBeUndefined()
  })
})

describe('useReached', () => {
  // A component that shows whether its element has been reached.
  const Probe = (Observer) =>
    defineComponent({
      setup() {
        const root = ref(null)
        const reached = useReached(root, { Observer })
        return () => h('div', { ref: root }, reached.value ? 'reached' : 'far')
      },
    })

  it('is false until the element first comes near the view, then true for good, and stops watching', async () => {
    const Observer = fakeObserverClass()
    const wrapper = mount(Probe(Observer))
    expect(wrapper.text()).toBe('far')
    const [observer] = Observer.made
    const element = wrapper.element
    observer.report([element, false])
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toBe('far')
    observer.report([element, true])
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toBe('reached')
    expect(observer.watched.has(element)).toBe(false)
    wrapper.unmount()
  })

  it('stops watching an element unmounted far from the view', () => {
    const Observer = fakeObserverClass()
    const wrapper = mount(Probe(Observer))
    const element = wrapper.element
    wrapper.unmount()
    expect(Observer.made[0].watched.has(element)).toBe(false)
  })

  it('is true from the start without an observer', () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    try {
      const wrapper = mount(Probe(undefined))
      expect(wrapper.text()).toBe('reached')
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
