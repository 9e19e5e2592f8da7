// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { h } from './dom'
import { debounce, formatSize } from './util'

describe('h', () => {
  it.each([
    [{ checked: false }, null],
    [{ checked: true }, ''],
    [{ value: 0 }, '0'],
    [{ title: '' }, ''],
    [{ title: null }, null],
    [{ title: undefined }, null],
  ])('attribute %o -> %o', (attrs, expected) => {
    const el = h('input', attrs)
    const name = Object.keys(attrs)[0]
    expect(el.getAttribute(name)).toBe(expected)
  })

  it('flattens children one level and skips null and false, in order', () => {
    const a = h('i'), b = h('b'), c = h('u')
    const el = h('div', {}, [a, null, b], false, c, 'x', 0)
    expect([...el.childNodes].map((n) => n.nodeName)).toEqual(['I', 'B', 'U', '#text', '#text'])
    expect(el.textContent).toBe('x0')
  })

  it('adds on* names as listeners, sets class and html before children; text stays text', () => {
    const click = vi.fn()
    const el = h('button', { onclick: click, class: 'a b', html: '<em>i</em>' }, '<b>t</b>')
    el.click()
    expect(click).toHaveBeenCalledOnce()
    expect(el.className).toBe('a b')
    expect(el.innerHTML).toBe('<em>i</em>&lt;b&gt;t&lt;/b&gt;')
  })
})

describe('formatSize', () => {
  it.each([
    [0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'],
    [1048575, '1024.0 KB'], [1048576, '1.00 MB'], [5242880, '5.00 MB'],
  ])('%d -> %s', (n, text) => expect(formatSize(n)).toBe(text))
})

describe('debounce', () => {
  it('runs the last call once after the wait; flush runs now with its own arguments', () => {
    vi.useFakeTimers()
    const fn = vi.fn()
    const d = debounce(fn, 700)
    d(1)
    d(2)
    vi.advanceTimersByTime(699)
    expect(fn).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(fn.mock.calls).toEqual([[2]])
    d(3)
    d.flush(4)
    vi.advanceTimersByTime(1000)
    expect(fn.mock.calls).toEqual([[2], [4]])
    d.flush(5) // nothing pending: still runs
    expect(fn.mock.calls.at(-1)).toEqual([5])
    vi.useRealTimers()
  })
})
