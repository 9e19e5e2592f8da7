// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { applyTranslations, onLanguageSwitch, setLang, switchLanguage, getLang } from './i18n'
import { appHooks } from '../shell/settings'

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
  appHooks.lang.length = 0
})

const $ = (sel: string) => document.querySelector<HTMLElement>(sel)!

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
  it('runs the registered parts in order, then the lang hooks, and re-texts the page', () => {
    const calls: string[] = []
    onLanguageSwitch('editorLayer', (lang) => calls.push('editor:' + lang))
    onLanguageSwitch('queryLanguages', () => { calls.push('query'); return ['q'] })
    onLanguageSwitch('panels', (q) => calls.push('panels:' + String(q)))
    onLanguageSwitch('compare', () => calls.push('compare'))
    onLanguageSwitch('menuBar', () => {
      calls.push('menu')
      $('#mainmenu').innerHTML = '<span data-i18n="menu.view"></span>'
    })
    onLanguageSwitch('mobileMenu', () => calls.push('mobile'))
    appHooks.lang.push(() => calls.push('hook1'), () => calls.push('hook2'))

    switchLanguage('en')
    expect(calls).toEqual(['editor:en', 'query', 'panels:q', 'compare', 'menu', 'mobile', 'hook1', 'hook2'])
    expect($('#lang-toggle').textContent).toBe('RU')
    expect($('#mainmenu span').textContent).toBe('View')
    expect($('#hamburger').title).toBe('Main menu')

    switchLanguage('ru')
    expect($('#lang-toggle').textContent).toBe('EN')
    expect($('#mainmenu span').textContent).toBe('Вид')
  })

  it('finishes the switch when a part fails, then reports the failure', () => {
    const later: string[] = []
    onLanguageSwitch('panels', () => { throw new Error('panel broke') })
    onLanguageSwitch('menuBar', () => later.push('menu'))
    appHooks.lang.push(() => later.push('hook'))

    expect(() => switchLanguage('en')).toThrow('panel broke')
    expect(getLang()).toBe('en')
    expect(later).toEqual(['menu', 'hook'])
    expect($('#lang-toggle').textContent).toBe('RU')
    onLanguageSwitch('panels', () => {})
  })

  it('switches in memory when the storage refuses the write', () => {
    const original = Storage.prototype.setItem
    Storage.prototype.setItem = () => { throw new Error('QuotaExceededError') }
    try {
      switchLanguage('en')
    } finally {
      Storage.prototype.setItem = original
    }
    expect([getLang(), $('#hamburger').title, document.documentElement.lang]).toEqual(['en', 'Main menu', 'en'])
  })
})
