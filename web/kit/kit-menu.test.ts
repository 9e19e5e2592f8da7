// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest'
import { menuRow, menuSection, menuSeparator } from './kit'

describe('menuRow', () => {
  it('is a link with href, else a button; icon before label', () => {
    const link = menuRow({ label: 'About', href: '/about.html', current: true, id: 'a', icon: '<svg></svg>' })
    expect(link.tagName).toBe('A')
    expect(link.getAttribute('aria-current')).toBe('page')
    expect([...link.children].map((c) => c.className)).toEqual(['mm-ico', 'mm-label'])
    const click = vi.fn()
    const btn = menuRow({ label: '<b>x</b>', onClick: click })
    expect(btn.tagName).toBe('BUTTON')
    expect(btn.getAttribute('type')).toBe('button')
    expect(btn.querySelector('.mm-label')!.textContent).toBe('<b>x</b>')
    btn.click()
    expect(click).toHaveBeenCalledOnce()
  })
})

describe('menuSection', () => {
  const sections = () => {
    const parent = document.createElement('div')
    const a = menuSection({ label: 'A', items: [menuRow({ label: 'a1' }), null, 'hint', menuRow({ label: 'a2' })], id: 'ga' })
    const b = menuSection({ label: 'B', items: [menuRow({ label: 'b1' })], open: true })
    parent.append(a, b, menuSeparator())
    const head = (s: HTMLElement) => s.querySelector<HTMLButtonElement>('.mm-sec-btn')!
    const body = (s: HTMLElement) => s.querySelector<HTMLElement>('.mm-sec-body')!
    return { a, b, head, body }
  }

  it('builds a header that controls a numbered group body with separators and hints', () => {
    const { a, b, head, body } = sections()
    expect(head(a).getAttribute('aria-controls')).toBe(body(a).id)
    expect(body(a).id).toMatch(/^mm-sec-\d+$/)
    expect(body(a).id).not.toBe(body(b).id)
    expect(head(a).dataset.sec).toBe('ga')
    expect(body(a).getAttribute('role')).toBe('group')
    const inner = [...body(a).querySelector('.mm-sec-inner')!.children].map((c) => c.className)
    expect(inner).toEqual(['mm-row', 'mm-sep', 'mm-hint', 'mm-row'])
  })

  it('keeps at most one section open; clicking the open one closes it', () => {
    const { a, b, head, body } = sections()
    const state = () => [a, b].map((s) => [s.classList.contains('open'), head(s).getAttribute('aria-expanded'), body(s).inert])
    expect(state()).toEqual([[false, 'false', true], [true, 'true', false]])
    head(a).click()
    expect(state()).toEqual([[true, 'true', false], [false, 'false', true]])
    head(a).click()
    expect(state()).toEqual([[false, 'false', true], [false, 'false', true]])
  })
})
