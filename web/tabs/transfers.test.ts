import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { losslessParser, nativeParser, watchParser, type JsonParser, type WatchedParser } from '../json/parsers'

// The panel module as far as a copy reads it: the editor's content, and the watched parser the
// editor component is given, which remembers the text it accepted last.
const watched = vi.hoisted(() => new WeakMap<object, WatchedParser>())
vi.mock('../panels/panel', () => ({
  PRECISION_TOAST_MS: 1,
  keepLayout: () => {},
  documentContent: (p: FakePanel) => p.editor.get(),
  editorParser: (p: FakePanel) => {
    let w = watched.get(p)
    if (w?.base !== p.parser) {
      w = watchParser(p.parser)
      watched.set(p, w)
    }
    return w
  },
}))

const { contentOf, copyOfDocument, replaceContent } = await import('./transfers')
const { editorParser } = await import('../panels/panel') as unknown as { editorParser: (p: FakePanel) => WatchedParser }

/** A panel in the tree view: its component parses a text it is given to draw it, as the editor
 * component does, through the panel's watched parser. */
function fakePanel(parser: JsonParser, validator?: () => unknown[]) {
  const p = {
    parser, validator, lastText: '', validations: 0, shown: undefined as unknown,
    editor: {
      content: { text: '' } as { json?: unknown; text?: string },
      get: () => p.editor.content,
      update: (content: { json?: unknown; text?: string }) => {
        p.editor.content = content
        p.shown = content.text === undefined ? content.json : editorParser(p).parse(content.text)
      },
      validate: () => {
        p.validations++
        return null
      },
    },
  }
  return p
}
type FakePanel = ReturnType<typeof fakePanel>

const TEXT = '{"id":18800000000000000123,"tags":["a","b"],"n":1.5}'

function counting() {
  const spies = [
    vi.spyOn(losslessParser, 'parse'), vi.spyOn(nativeParser, 'parse'),
    vi.spyOn(losslessParser, 'stringify'), vi.spyOn(nativeParser, 'stringify'),
  ]
  return () => {
    const [lp, np, ls, ns] = spies.map((s) => s.mock.calls.length)
    return { parses: lp + np, stringifies: ls + ns }
  }
}

describe('replaceContent', () => {
  const toasts: unknown[] = []
  const changes: unknown[] = []
  const ctx = {
    t: (key: string) => key,
    toast: (msg: unknown) => void toasts.push(msg),
    getText: (p: any) => {
      const c = p.editor.get()
      return c.text ?? p.parser.stringify(c.json, null, 2)
    },
    onEditorChange: (_p: unknown, _c: unknown, status: unknown) => void changes.push(status),
    ensureEditor: () => {},
  }
  beforeEach(() => {
    toasts.length = 0
    changes.length = 0
  })
  afterEach(() => vi.restoreAllMocks())

  const L = losslessParser
  const N = nativeParser
  // The parser and writer calls a copy makes once the source's document is open (its text parsed
  // by its editor, or its value held after an edit in the tree).
  it.each([
    ['a text its editor parsed, same parser', L, L, 'parsed text', false, { parses: 0, stringifies: 0 }, 0],
    ['a text its editor parsed, same parser, with a schema', L, L, 'parsed text', true, { parses: 0, stringifies: 0 }, 1],
    ['a text never parsed, same parser', L, L, 'text', false, { parses: 1, stringifies: 0 }, 1],
    ['a text its editor parsed, to the native parser', L, N, 'parsed text', false, { parses: 1, stringifies: 0 }, 1],
    ['a value, same parser', L, L, 'value', false, { parses: 0, stringifies: 1 }, 0],
    ['a value, to the native parser', L, N, 'value', false, { parses: 1, stringifies: 2 }, 0],
  ] as const)('%s', (_name, from, to, kind, schema, calls, validations) => {
    const source = fakePanel(from)
    if (kind === 'value') source.editor.content = { json: from.parse(TEXT) }
    else if (kind === 'parsed text') source.editor.update({ text: TEXT })
    else source.editor.content = { text: TEXT }
    const target = fakePanel(to, schema ? () => [] : undefined)
    const content = contentOf(source as any)!
    const count = counting()
    replaceContent(ctx as any, target as any, content, source.parser)

    expect(count()).toEqual(calls)
    expect(target.validations).toBe(validations)
    expect(changes).toEqual([validations ? { contentErrors: null } : { contentErrors: undefined }])
    // What the target draws is what its own parser reads in the text; the same parser's value
    // is the source's own.
    expect(to.stringify(target.shown)).toBe(to.stringify(to.parse(TEXT)))
    if (from === to && kind !== 'text') expect(target.shown).toBe(source.shown ?? source.editor.content.json)
    expect(target.lastText).toBe(kind === 'value' ? to.stringify(target.editor.content.json, null, 2) : TEXT)
    // The 20-digit number is rounded by the native parser only.
    expect(toasts).toEqual(to === N ? ['toast.precision'] : [])
  })
})

describe('copyOfDocument', () => {
  const getText = (p: any) => {
    const c = p.editor.get()
    return c.text ?? p.parser.stringify(c.json, null, 2)
  }
  // A new tab made from the document gets the value its text stands for, when it is known.
  it.each([
    ['a text its editor parsed', 'parsed text', true],
    ['a value', 'value', true],
    ['a text never parsed', 'text', false],
  ] as const)('%s', (_name, kind, handedOver) => {
    const source = fakePanel(losslessParser)
    if (kind === 'value') source.editor.content = { json: losslessParser.parse(TEXT) }
    else if (kind === 'parsed text') source.editor.update({ text: TEXT })
    else source.editor.content = { text: TEXT }
    const copy = copyOfDocument({ getText }, source as any)
    expect(copy.text).toBe(getText(source))
    if (!handedOver) return expect(copy.known).toBeUndefined()
    expect(copy.known?.parser).toBe(losslessParser)
    expect(copy.known?.value).toBe(source.shown ?? source.editor.content.json)
    expect(losslessParser.stringify(copy.known?.value)).toBe(losslessParser.stringify(losslessParser.parse(copy.text)))
  })
})
