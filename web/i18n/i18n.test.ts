import { fakeStorage as makeStorage } from '../base/fake-storage.test-support'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { dictionary } from './dictionary'
import { setLang, t } from './i18n'

describe('dictionary', () => {
  const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]).sort()

  it('holds the same keys in both languages, with the same placeholders', () => {
    const ru = Object.keys(dictionary.ru).sort()
    expect(Object.keys(dictionary.en).sort()).toEqual(ru)
    expect(ru.length).toBeGreaterThan(0)
    for (const key of ru) expect(placeholders(dictionary.en[key]), key).toEqual(placeholders(dictionary.ru[key]))
  })

  it('quotes with « » only in Russian and “ ” only in English', () => {
    for (const [key, text] of Object.entries(dictionary.ru)) expect(text, key).not.toMatch(/[“”]/)
    for (const [key, text] of Object.entries(dictionary.en)) expect(text, key).not.toMatch(/[«»]/)
  })
})

describe('t', () => {
  afterEach(() => setLang('ru'))

  it.each([
    // [language, key, values, expected]
    ['en', 'csve.cols', { n: 3, m: 10 }, 'Columns: 3, rows: 10'],
    ['ru', 'csve.cols', { n: 3, m: 10 }, 'Столбцов: 3, строк: 10'],
    ['ru', 'tabs.untitled', undefined, 'Без имени {n}'],
    ['en', 'csve.cols', { n: 3 }, 'Columns: 3, rows: {m}'],
    ['en', 'toast.loaded', { name: 'a', other: 'x' }, 'Loaded: a'],
    ['en', 'no.such.key', { n: 1 }, 'no.such.key'],
    ['ru', 'no.such.key', undefined, 'no.such.key'],
    ['en', 'toString', undefined, 'toString'],
    ['ru', '__proto__', undefined, '__proto__'],
    ['en', 'hasOwnProperty', { n: 1 }, 'hasOwnProperty'],
  ] as const)('%s %s %o -> %s', (lang, key, values, expected) => {
    setLang(lang)
    expect(t(key, values)).toBe(expected)
  })

  it('inserts values literally, in one pass', () => {
    setLang('en')
    expect(t('toast.savedFile', { name: 'a$&b{m}.json', m: 'X' })).toBe('Saved: a$&b{m}.json')
    expect(t('csve.cols', { n: '{m}', m: "$'$`$$" })).toBe("Columns: {m}, rows: $'$`$$")
    expect(t('upd.failed', { msg: '{msg}' })).toBe('Could not install the update: {msg}')
  })

  it('writes numbers in plain decimal form', () => {
    setLang('en')
    expect(t('csvi.rows', { n: 1e21 })).toBe('Records: 1000000000000000000000')
    expect(t('csvi.rows', { n: 1.5 })).toBe('Records: 1.5')
    expect(t('csvi.rows', { n: 1e-7 })).toBe('Records: 0.0000001')
    expect(t('csvi.rows', { n: -1.25e-8 })).toBe('Records: -0.0000000125')
    expect(t('csvi.rows', { n: 1.5e300 })).toBe('Records: 15' + '0'.repeat(299))
  })

  it('falls back to Russian for a key English lacks', async () => {
    vi.resetModules()
    vi.doMock('./dictionary', async (orig) => {
      const real = await orig<typeof import('./dictionary')>()
      return { ...real, dictionary: { ru: { ...real.dictionary.ru, 'only.ru': 'Только' }, en: real.dictionary.en } }
    })
    try {
      const fresh = await import('./i18n')
      fresh.setLang('en')
      expect([fresh.t('only.ru'), fresh.t('tagline')]).toEqual(['Только', 'online JSON editor'])
    } finally {
      vi.doUnmock('./dictionary')
      vi.resetModules()
    }
  })
})

describe('language in storage', () => {
  const fakeStorage = (initial: Record<string, string>, refuse = false): Storage => makeStorage(initial, refuse).storage

  async function load(storage: Storage) {
    vi.resetModules()
    vi.stubGlobal('localStorage', storage)
    return import('./i18n')
  }

  afterEach(() => {
    vi.unstubAllGlobals()
    vi.resetModules()
  })

  it.each([
    ['absent', {}, 'ru'],
    ['empty', { 'velmor.lang': '' }, 'ru'],
    ['unknown', { 'velmor.lang': 'de' }, 'ru'],
    ['JSON-quoted', { 'velmor.lang': '"en"' }, 'ru'],
    ['inherited name', { 'velmor.lang': 'constructor' }, 'ru'],
    ['bare code', { 'velmor.lang': 'en' }, 'en'],
  ])('%s entry starts in %s', async (_label, stored, expected) => {
    const { getLang: lang } = await load(fakeStorage(stored))
    expect(lang()).toBe(expected)
  })

  it('stores the bare code, and "ru" for a language the dictionary lacks', async () => {
    const storage = fakeStorage({})
    const { setLang: set } = await load(storage)
    set('en')
    expect(storage.getItem('velmor.lang')).toBe('en')
    set('xx')
    expect(storage.getItem('velmor.lang')).toBe('ru')
  })

  it('switches in memory when the storage refuses to read or write', async () => {
    const { getLang: lang, setLang: set, t: tr } = await load(fakeStorage({}, true))
    expect(lang()).toBe('ru')
    set('en')
    expect([lang(), tr('tagline')]).toEqual(['en', 'online JSON editor'])
  })
})
