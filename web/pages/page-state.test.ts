import { describe, expect, it } from 'vitest'
import { currentPath, isCurrentTarget, menuIconFor, otherLang, pageLang, pageTheme } from './page-state'

describe('information pages', () => {
  it('accept only their two languages, Russian by default', () => {
    const cases: [string | null | undefined, string][] = [
      [undefined, 'ru'], [null, 'ru'], ['', 'ru'], ['en', 'en'], ['ru', 'ru'],
      ['de', 'ru'], ['EN', 'ru'], [' en', 'ru'], ['__proto__', 'ru'],
    ]
    for (const [stored, lang] of cases) expect(pageLang(stored), String(stored)).toBe(lang)
    expect([otherLang('ru'), otherLang('en')]).toEqual(['en', 'ru'])
  })

  it('take the stored theme, else the system preference', () => {
    const cases: [string | null, boolean, string][] = [
      ['{"theme":"dark"}', false, 'dark'],
      ['{"theme":"light"}', true, 'light'],
      ['{"theme":"sepia"}', true, 'light'],
      ['{"theme":""}', true, 'dark'],
      ['{"theme":null,"modes":{}}', true, 'light'],
      ['{"theme":1}', true, 'light'],
      ['{"theme":false}', true, 'light'],
      ['{"theme":["dark"]}', true, 'light'],
      ['{"modes":{}}', true, 'dark'],
      [null, true, 'dark'],
      ['{not json', true, 'dark'],
      ['null', false, 'light'],
      ['"dark"', false, 'light'],
      ['[1]', true, 'dark'],
    ]
    for (const [text, systemDark, theme] of cases) expect(pageTheme(text, systemDark), `${text} ${systemDark}`).toBe(theme)
  })

  it('mark the current entry of the menu', () => {
    expect(currentPath('/blog/index.html')).toBe('/blog/')
    expect(currentPath('/about.html')).toBe('/about.html')
    expect(isCurrentTarget('/about.html', '/about.html')).toBe(true)
    expect(isCurrentTarget('/blog/', '/blog/json-tips/')).toBe(true)
    expect(isCurrentTarget('/', '/about.html')).toBe(false)
    expect(['/', '/licenses.html', '/download/', '/json-viewer/'].map(menuIconFor)).toEqual(['home', 'license', 'download', 'file'])
  })
})
