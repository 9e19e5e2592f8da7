// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { applyTranslations, setLang, switchLanguage, getLang, type LanguageParts } from './i18n'

const SKELETON = `
  <nav id="mainmenu" data-i18n-aria="menu.main"><span data-i18n="menu.file">x</span></nav>
  <button id="lang-toggle">EN</button>
  <button id="hamburger" data-i18n-title="menu.main" data-i18n-aria="menu.main"></button>
  <section id="panel" data-i18n="tagline"><b data-i18n="left"><i>old child</i></b>
    <input data-i18n-placeholder="save.name"></section>
  <button id="both" data-i18n-title="btn.format" data-i18n-aria="btn.save"></button>
  <p data-lang-block="ru">ru</p><p data-lang-block="en">en</p>`

beforeEach(() => {
  document.body.innerHTML = SKELETON
  localStorage.clear()
})
afterEach(() => {
  setLang('ru')
})

const $ = (sel: string) => document.querySelector<HTMLElement>(sel)!

/** Parts that do nothing, with some replaced. */
function parts(over: Partial<LanguageParts> = {}): LanguageParts {
  const none = () => {}
  return {
    editorLayer: none, queryLanguages: () => undefined, panels: none, compare: none, menuBar: none,
    mobileMenu: none, workspace: none, ...over,
  }
}

describe('applyTranslations', () => {
  it('texts what lies below the root, not the root itself', () => {
    applyTranslations($('#panel'))
    expect($('#panel').dataset.i18n).toBe('tagline')
    expect($('#panel b').outerHTML).toBe('<b data-i18n="left">Левая</b>')
    expect($('#panel input').getAttribute('placeholder')).toBe('Имя файла')
    expect($('#mainmenu span').textContent).toBe('x')
  })

  it('gives title and label, the aria key winning the label', () => {
    applyTranslations()
    expect([$('#hamburger').title, $('#hamburger').getAttribute('aria-label')]).toEqual(['Главное меню', 'Главное меню'])
    const btn = $('#both')
    expect([btn.title, btn.getAttribute('aria-label')]).toEqual(['Форматировать', 'Сохранить'])
  })
})

describe('setLang', () => {
  it('stores the bare code, mirrors it on <html> and shows only that language\'s blocks', () => {
    setLang('en')
    expect([localStorage.getItem('velmor.lang'), document.documentElement.lang]).toEqual(['en', 'en'])
    expect([$('[data-lang-block=ru]').hidden, $('[data-lang-block=en]').hidden]).toEqual([true, false])
    setLang('ru')
    expect([$('[data-lang-block=ru]').hidden, $('[data-lang-block=en]').hidden]).toEqual([false, true])
  })
})

describe('switchLanguage', () => {
  it('runs the parts in order and re-texts the page', () => {
    const calls: string[] = []
    const all = parts({
      editorLayer: (lang) => calls.push('editor:' + lang),
      queryLanguages: () => { calls.push('query'); return ['q'] },
      panels: (q) => calls.push('panels:' + String(q)),
      compare: () => calls.push('compare'),
      menuBar: () => {
        calls.push('menu')
        $('#mainmenu').innerHTML = '<span data-i18n="menu.view"></span>'
      },
      mobileMenu: () => calls.push('mobile'),
      workspace: () => calls.push('workspace'),
    })

    switchLanguage('en', all)
    expect(calls).toEqual(['editor:en', 'query', 'panels:q', 'compare', 'menu', 'mobile', 'workspace'])
    expect($('#lang-toggle').textContent).toBe('RU')
    expect($('#mainmenu span').textContent).toBe('View')
    expect($('#hamburger').title).toBe('Main menu')

    switchLanguage('ru', all)
    expect($('#lang-toggle').textContent).toBe('EN')
    expect($('#mainmenu span').textContent).toBe('Вид')
  })

  it('finishes the switch when a part fails, then reports the failure', () => {
    const later: string[] = []
    const failing = parts({
      panels: () => { throw new Error('panel broke') },
      menuBar: () => later.push('menu'),
      workspace: () => later.push('workspace'),
    })

    expect(() => switchLanguage('en', failing)).toThrow('panel broke')
    expect(getLang()).toBe('en')
    expect(later).toEqual(['menu', 'workspace'])
    expect($('#lang-toggle').textContent).toBe('RU')
  })

  it('switches in memory when the storage refuses the write', () => {
    const original = Storage.prototype.setItem
    Storage.prototype.setItem = () => { throw new Error('QuotaExceededError') }
    try {
      switchLanguage('en', parts())
    } finally {
      Storage.prototype.setItem = original
    }
    expect([getLang(), $('#hamburger').title, document.documentElement.lang]).toEqual(['en', 'Main menu', 'en'])
  })
})
