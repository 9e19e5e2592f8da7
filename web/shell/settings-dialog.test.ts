// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'

const fake = vi.hoisted(() => ({
  panels: {} as Record<string, any>,
  indentAtGetText: [] as unknown[],
  toasts: [] as Array<[unknown, unknown]>,
  schemas: [] as Array<[string, unknown]>,
}))

vi.mock('../panels/panel', async () => {
  const { Settings } = await import('../base/settings')
  return {
    panels: fake.panels,
    getText: (p: any) => {
      fake.indentAtGetText.push(Settings.indent)
      return p.current
    },
    updateStatus: (p: any, { text }: { text: string }) => { p.statusText = text },
  }
})
vi.mock('../kit/toast', () => ({ toast: (msg: unknown, opts: unknown) => { fake.toasts.push([msg, opts]) } }))

const { installFeature } = await import('../base/features')
installFeature('schema', {
  applySchema: async (p: any, spec: unknown, opts: unknown) => {
    fake.schemas.push([p.side, opts])
    void spec
    return true
  },
  schemaDialog: () => {},
})
const { applySettings, settingsDialog } = await import('./settings-dialog')
const { Settings, DEFAULT_SETTINGS } = await import('../base/settings')
const { nativeParser, losslessParser } = await import('../json/parsers')

function fakePanel(side: string, current: string, extra: Record<string, unknown> = {}) {
  const calls: Array<[string, unknown]> = []
  const editor = {
    updateProps: (props: unknown) => calls.push(['updateProps', props]),
    set: (content: unknown) => calls.push(['set', content]),
  }
  return { side, current, editor, calls, dirty: false, schema: null, parser: losslessParser, statusText: '', ...extra }
}

const CURRENT = {
  indent: '2', parser: 'auto', smartWidth: '80', truncate: '1000',
  escUnicode: false, escControl: true, flatten: true, strict: false,
}

beforeEach(() => {
  Object.assign(Settings, DEFAULT_SETTINGS)
  for (const k of Object.keys(fake.panels)) delete fake.panels[k]
  fake.indentAtGetText.length = 0
  fake.toasts.length = 0
  fake.schemas.length = 0
  localStorage.clear()
  document.body.innerHTML = '<dialog id="modal"></dialog>'
})

describe('applySettings', () => {
  it('a new indentation reaches every editor without re-parsing or a toast', () => {
    const a = (fake.panels.t1 = fakePanel('t1', '{"a":1}'))
    const b = (fake.panels.t2 = fakePanel('t2', '[]'))
    applySettings({ ...CURRENT, indent: 'tab', escUnicode: true, flatten: false })
    for (const p of [a, b]) {
      expect(p.calls).toEqual([['updateProps', {
        indentation: '\t', truncateTextSize: 1000, escapeUnicodeCharacters: true, escapeControlCharacters: true, flattenColumns: false,
      }]])
    }
    expect(fake.toasts).toEqual([])
    expect(JSON.parse(localStorage.getItem('velmor.settings')!)).toMatchObject({ indent: 'tab', escUnicode: true, flatten: false, queryLang: 'jsonquery' })
  })

  it('a new parser re-parses every document from its text before the change, keeping its dirty mark', () => {
    const a = (fake.panels.t1 = fakePanel('t1', '{"n":12345678901234567890}', { dirty: true }))
    const b = (fake.panels.t2 = fakePanel('t2', '[1]'))
    applySettings({ ...CURRENT, parser: 'native', indent: '4' })
    expect(fake.indentAtGetText).toEqual([2, 2])
    for (const p of [a, b]) {
      expect(p.parser).toBe(nativeParser)
      expect(p.calls.slice(1)).toEqual([['updateProps', { parser: nativeParser }], ['set', { text: p.current }]])
      expect(p.statusText).toBe(p.current)
    }
    expect([a.dirty, b.dirty]).toEqual([true, false])
    expect(fake.toasts).toEqual([['Парсер изменён — документы перезагружены с новым парсером', undefined]])
  })

  it('a new strictness recompiles only the panels that have a schema, quietly but for a failure', () => {
    fake.panels.t1 = fakePanel('t1', '{}', { schema: { source: 'text', text: '{}' } })
    fake.panels.t2 = fakePanel('t2', '{}')
    applySettings({ ...CURRENT, strict: true })
    expect(fake.schemas).toEqual([['t1', { quiet: true, reportFailure: true }]])
    expect(fake.toasts).toEqual([])
    fake.schemas.length = 0
    applySettings({ ...CURRENT, strict: true, indent: '4' })
    expect(fake.schemas).toEqual([])
  })

  it('an unknown stored parser is "auto": kept by the dialog, it re-parses nothing', async () => {
    Object.assign(Settings, { parser: 'fast' })
    fake.panels.t1 = fakePanel('t1', '{}')
    const { dlg } = settingsDialog()
    expect(dlg.querySelectorAll('select')[1].value).toBe('auto')
    applySettings({ ...CURRENT, parser: 'auto' })
    expect(fake.panels.t1.calls).toHaveLength(1)
    expect(fake.toasts).toEqual([])
  })

  it.each([
    ['5', '1', 5, 1],
    ['', '', 80, 1000],
    ['0', '0', 80, 1000],
    ['-30', '-1', -30, -1],
    ['401', '5000000', 401, 5_000_000],
    ['120', '70', 120, 70],
  ])('width %j and limit %j become %d and %d', (smartWidth, truncate, width, limit) => {
    fake.panels.t1 = fakePanel('t1', '{}')
    applySettings({ ...CURRENT, smartWidth, truncate })
    expect([Settings.smartWidth, Settings.truncate]).toEqual([width, limit])
    expect((fake.panels.t1.calls[0][1] as any).truncateTextSize).toBe(limit)
  })
})

describe('settingsDialog', () => {
  it('shows the current settings and applies what is chosen', async () => {
    Object.assign(Settings, { indent: 4, parser: 'lossless', smartWidth: 100, strict: true })
    const { dlg } = settingsDialog()
    const [indent, parser] = [...dlg.querySelectorAll('select')]
    const [width, limit] = [...dlg.querySelectorAll<HTMLInputElement>('input[type=number]')]
    const boxes = [...dlg.querySelectorAll<HTMLInputElement>('label.check input[type=checkbox]')]
    expect(dlg.querySelector('h2')!.textContent).toBe('Настройки')
    expect([indent.value, parser.value, width.value, limit.value]).toEqual(['4', 'lossless', '100', '1000'])
    expect(boxes.map((b) => b.checked)).toEqual([false, true, true, true])

    indent.value = 'tab'
    width.value = '7'
    boxes[0].checked = true
    const apply = dlg.querySelector<HTMLButtonElement>('.modal-footer .btn.primary')!
    expect(apply.textContent).toBe('Применить')
    apply.click()
    await vi.waitFor(() => expect(dlg.open).toBe(false))
    expect(JSON.parse(localStorage.getItem('velmor.settings')!)).toMatchObject({
      indent: 'tab', parser: 'lossless', smartWidth: 7, escUnicode: true, strict: true,
    })
  })
})
