import { describe, expect, it } from 'vitest'

import { watchInView } from '../src/utils/in_view.js'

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
    expect(heard).toEqual([['a', false], ['b', true]])
    stopA()
    expect(observer.watched.has(a)).toBe(false)
    observer.report([a, true])
    expect(heard).toHaveLength(2)
  })

  it('does nothing without an observer or an element', () => {
    expect(watchInView({}, () => {}, { Observer: undefined })()).toBeUndefined()
    expect(watchInView(null, () => {}, { Observer: fakeObserverClass() })()).toBeUndefined()
  })
})
