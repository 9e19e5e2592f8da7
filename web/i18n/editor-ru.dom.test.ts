// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage } from 'vanilla-jsoneditor'
import { setLang } from './i18n'
import { installEditorRu, localizedQueryLanguages, translateMenu } from './editor-ru'
import { toast } from '../kit/toast'

beforeEach(() => {
  document.body.innerHTML = '<div id="toasts"></div>'
  setLang('ru')
})
afterEach(() => setLang('ru'))

describe('the Russian layer', () => {
  it('translates the engine\'s words in error toasts only, never a quoted name or a file named in another toast', () => {
    installEditorRu()
    const shown = (message: string, type: 'error' | 'info') => toast(message, { type }).querySelector('span')!.textContent
    expect(shown('«Unexpected token.json» — Unexpected end of JSON input', 'error')).toBe('«Unexpected token.json» — Неожиданный конец JSON')
    expect(shown('Загружено: Unexpected token.json', 'info')).toBe('Загружено: Unexpected token.json')
    setLang('en')
    expect(shown('Unexpected end of JSON input', 'error')).toBe('Unexpected end of JSON input')
  })

  it('describes the query languages in Russian while Russian, and hands the component\'s own in English', () => {
    const ru = localizedQueryLanguages()
    expect(ru.map((q) => q.id)).toEqual(['jsonquery', 'jmespath', 'jsonpath'])
    expect(ru[0].description).toContain('Введите функцию <a href="https://jsonquerylang.org" target="_blank" rel="noopener noreferrer">JSON Query</a>')
    expect(ru[1].description).toContain('>интерактивном учебнике</a>')
    expect(ru[2].description).toContain('<code>JSONPath</code></a> для фильтрации')
    expect(ru[0].executeQuery).toBe(jsonQueryLanguage.executeQuery)
    setLang('en')
    expect(localizedQueryLanguages()).toEqual([jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage])
  })

  it('renders menus in the language of the moment, from one handler', () => {
    const handler = translateMenu()
    const items = [{ type: 'button', text: 'Sort', title: 'Sort array or object contents' }]
    expect(handler(items)[0].text).toBe('Сортировать')
    setLang('en')
    expect(handler(items)[0].text).toBe('Sort')
    expect(items[0].text).toBe('Sort')
  })
})
