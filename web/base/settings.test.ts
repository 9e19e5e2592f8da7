import { afterEach, describe, expect, it, vi } from 'vitest'
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import { DEFAULT_SETTINGS, defaultUi, normalizeSettings, normalizeUi } from './settings'
import { layoutValue } from '../json/json-tools'
import { fakeStorage } from './fake-storage.test-support'


/** A fresh copy of the module, loaded over the given storage as at page start. */
async function load(initial: Record<string, string>, refuse = false) {
  const fake = fakeStorage(initial, refuse)
  vi.resetModules()
  vi.stubGlobal('localStorage', fake.storage)
  return { mod: await import('./settings'), data: fake.data }
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.resetModules()
})

describe('Settings from storage', () => {
  it.each([
    ['nothing', undefined, {}],
    ['null', null, {}],
    ['a string', 'tab', {}],
    ['an array', [1, 2], {}],
    ['only indent', { indent: 'tab' }, { indent: 'tab' }],
    ['every field', { indent: 4, parser: 'lossless', smartWidth: 120, truncate: 5000, escUnicode: true, escControl: false,
      flatten: false, strict: true, queryLang: 'jmespath' }, { indent: 4, parser: 'lossless', smartWidth: 120, truncate: 5000,
      escUnicode: true, escControl: false, flatten: false, strict: true, queryLang: 'jmespath' }],
    ['numbers of the wrong type', { indent: [2], smartWidth: {}, truncate: true }, {}],
    ['switches by their truth value', { escUnicode: 'yes', escControl: 0, flatten: null, strict: 1 },
      { escUnicode: true, escControl: false, flatten: false, strict: true }],
    ['a switch stored as the text "false" is a text, so on', { strict: 'false', escControl: '' },
      { strict: true, escControl: false }],
    ['unknown parser and query language carried as stored', { parser: 'fast', queryLang: 'sql' },
      { parser: 'fast', queryLang: 'sql' }],
    ['parser and query language of another kind carried as stored', { parser: 7, queryLang: null },
      { parser: 7, queryLang: null }],
    ['indents of any number of spaces', { indent: 8 }, { indent: 8 }],
    ['an indent as text', { indent: ' 3 ' }, { indent: 3 }],
    ['an indent of 0 or not a number', { indent: 0, smartWidth: 'wide' }, {}],
    ['empty and zero numbers', { smartWidth: '', truncate: 0 }, {}],
    ['numbers as text', { smartWidth: '120', truncate: ' 70 ' }, { smartWidth: 120, truncate: 70 }],
    ['beyond the offered range, taken unchanged', { smartWidth: -5, truncate: 1e12 }, { smartWidth: -5, truncate: 1e12 }],
    ['below the offered range, taken unchanged', { smartWidth: 5, truncate: 1 }, { smartWidth: 5, truncate: 1 }],
    ['not finite', { smartWidth: 'Infinity', truncate: 'NaN' }, {}],
  ])('%s', (_label, stored, changes) => {
    expect(normalizeSettings(stored)).toEqual({ ...DEFAULT_SETTINGS, ...changes })
  })

  it('keeps unknown fields, "__proto__" among them, as data', () => {
    const s = normalizeSettings(JSON.parse('{"future":[1],"__proto__":{"indent":"tab"}}'))
    expect(Object.getPrototypeOf(s)).toBe(Object.prototype)
    expect(s.indent).toBe(2)
    expect(JSON.parse(JSON.stringify(s))).toMatchObject({ future: [1], ['__proto__']: { indent: 'tab' } })
  })

  // Every writer of indented text gets the indentation from here: the editor component and the
  // lossless writer repeat a space that many times, which throws for -4 and for 1e9.
  const lossless = { parse: (t: string) => losslessParse(t), stringify: losslessStringify }
  it.each([
    ['2', 2, '  '], ['4', 4, '    '], ['"tab"', 'tab', '\t'], ['"4"', 4, '    '], ['10', 10, ' '.repeat(10)],
    ['-4', 2, '  '], ['"-2"', 2, '  '], ['1e9', 2, '  '], ['11', 2, '  '], ['2.5', 2, '  '], ['0', 2, '  '],
    ['null', 2, '  '], ['"\\t"', 2, '  '], ['"1e9"', 2, '  '],
  ])('a stored indent of %s is read as %j and writes with %j', async (stored, indent, step) => {
    const { mod } = await load({ 'velmor.settings': `{"indent":${stored}}` })
    expect(mod.Settings.indent).toBe(indent)
    expect(mod.indentStr()).toBe(step === '\t' ? step : step.length)
    expect(losslessStringify({ a: 1 }, null, mod.indentStr())).toBe(`{\n${step}"a": 1\n}`)
    for (const kind of ['format', 'smart']) {
      expect(layoutValue({ a: 'x'.repeat(80) }, kind, lossless, mod.Settings)).toBe(`{\n${step}"a": "${'x'.repeat(80)}"\n}`)
    }
  })

  it('an unknown parser behaves as "auto", and a stored one is not rewritten by loading', async () => {
    const { mod, data } = await load({ 'velmor.settings': '{"parser":"fast","queryLang":"sql","strict":1}' })
    expect(['native', 'lossless', 'auto', 'fast', 7, undefined].map(mod.parserChoice))
      .toEqual(['native', 'lossless', 'auto', 'auto', 'auto', 'auto'])
    mod.saveSettings()
    expect(JSON.parse(data.get('velmor.settings')!)).toMatchObject({ parser: 'fast', queryLang: 'sql', strict: true })
  })

  it('indentStr follows indent', async () => {
    const { mod } = await load({ 'velmor.settings': '{"indent":"tab"}' })
    expect(mod.indentStr()).toBe('\t')
    mod.Settings.indent = 4
    expect(mod.indentStr()).toBe(4)
    mod.Settings.indent = 8
    expect(mod.indentStr()).toBe(8)
    mod.Settings.indent = 0 as never
    expect(mod.indentStr()).toBe(2)
    mod.Settings.indent = -4
    expect(mod.indentStr()).toBe(2)
  })

  it('truncateChars reads a value written at run time defensively', async () => {
    const { mod } = await load({})
    mod.Settings.truncate = 'many' as never
    expect(mod.truncateChars()).toBe(1000)
    mod.Settings.truncate = -3
    expect(mod.truncateChars()).toBe(-3)
  })
})

describe('UiState from storage', () => {
  it.each([
    ['nothing', undefined, {}],
    ['a string', '"dark"', {}],
    ['null maps', { modes: null, names: null, active: null }, {}],
    ['arrays as maps', { modes: ['text'], names: ['a'] }, {}],
    ['split, panels and theme of another kind carried', { split: '50', panels: 2, theme: 1 }, { split: '50', panels: 2, theme: 1 }],
    ['an active panel that is not an id', { active: 3 }, {}],
    ['theme kept', { theme: 'dark' }, { theme: 'dark' }],
    ['bad entries dropped', { modes: { left: 'text', right: 'graph', t3: 4 }, names: { left: 'a.json', right: {} } },
      { modes: { left: 'text' }, names: { left: 'a.json' } }],
    ['unknown field kept', { extra: { a: 1 } }, { extra: { a: 1 } }],
  ])('%s', (_label, stored, changes) => {
    expect(normalizeUi(stored)).toEqual({ ...defaultUi(), ...changes })
  })

  it('has default maps that are fresh copies', () => {
    const a = normalizeUi(undefined)
    a.modes.left = 'text'
    a.names.t1 = 'x.json'
    expect(normalizeUi(undefined)).toEqual(defaultUi())
    expect(defaultUi().modes).toEqual({ left: 'tree', right: 'tree' })
  })

  it('saveUi writes the defaults of modes, names and active, and everything else as it is', async () => {
    const { mod, data } = await load({ 'velmor.ui': '{"split":"30%","panels":[1],"theme":"light","extra":true,"modes":{"left":"text"}}' })
    mod.ui.active = 't7'
    mod.ui.modes.t7 = 'table'
    mod.ui.names.t7 = 'x.json'
    expect(mod.saveUi()).toBe(true)
    expect(JSON.parse(data.get('velmor.ui')!)).toEqual({
      split: '30%', panels: [1], theme: 'light', extra: true,
      modes: { left: 'tree', right: 'tree' }, names: { left: 'document.json', right: 'document.json' }, active: 'left',
    })
    expect(mod.ui.active).toBe('t7')
  })

  it('empty storage: defaults, and the first saveUi writes exactly the default shape', async () => {
    const { mod, data } = await load({})
    expect(mod.Settings).toEqual(DEFAULT_SETTINGS)
    mod.saveUi()
    expect(data.get('velmor.ui')).toBe(JSON.stringify({
      split: 50, panels: 'both', modes: { left: 'tree', right: 'tree' },
      names: { left: 'document.json', right: 'document.json' }, active: 'left',
    }))
  })

  it('storage that throws gives the defaults and refused writes answer false', async () => {
    const { mod } = await load({ 'velmor.ui': '{"theme":"dark"}' }, true)
    expect(mod.ui).toEqual(defaultUi())
    expect(mod.Settings).toEqual(DEFAULT_SETTINGS)
    expect([mod.saveUi(), mod.saveSettings()]).toEqual([false, false])
  })

  it('stored text that is not JSON gives the defaults', async () => {
    const { mod } = await load({ 'velmor.ui': '{theme:', 'velmor.settings': 'indent=tab' })
    expect([mod.ui, mod.Settings]).toEqual([defaultUi(), DEFAULT_SETTINGS])
  })
})
