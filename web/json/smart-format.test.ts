import { describe, expect, it, vi } from 'vitest'
import { LosslessNumber, parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import { smartFormat } from './smart-format'
import { layoutValue } from './json-tools'
import { losslessParser, nativeParser, watchParser } from './parsers'

const lines = (...rows: string[]) => rows.join('\n')
// The tests that format thousands of values get room for a loaded machine.
const HEAVY_TEST_TIMEOUT_MS = 30_000

describe('smartFormat layout', () => {
  it.each([
    {
      what: 'the four-line example: a and b inline, the whole too wide',
      value: { a: [1, 2, 3], b: { c: true } }, width: 20,
      text: lines('{', '  "a": [1, 2, 3],', '  "b": {"c": true}', '}'),
    },
    { what: 'root exactly at the width', value: [1, 2, 3], width: 9, text: '[1, 2, 3]' },
    {
      what: 'root one past the width',
      value: [1, 2, 3], width: 8, text: lines('[', '  1, 2,', '  3', ']'),
    },
    {
      // The child's line is 14 characters with its comma: the comma is not counted.
      what: 'nested at the width, comma making it one past',
      value: { x: [1, 2], y: 0 }, width: 13, text: lines('{', '  "x": [1, 2],', '  "y": 0', '}'),
    },
    {
      what: 'nested one past the width',
      value: { x: [1, 2], y: 0 }, width: 12, text: lines('{', '  "x": [', '    1, 2', '  ],', '  "y": 0', '}'),
    },
    {
      what: 'array items get no prefix',
      value: [[1, 2], [3]], width: 8, text: lines('[', '  [1, 2],', '  [3]', ']'),
    },
    {
      what: 'scalars packed into lines, the closing comma counted',
      value: [10, 20, 30, 40, 50], width: 11, text: lines('[', '  10, 20,', '  30, 40,', '  50', ']'),
    },
    {
      what: 'an over-long first item stands alone and the rest pack after it',
      value: ['a-very-long-string', 1, 2, 3], width: 10, text: lines('[', '  "a-very-long-string",', '  1, 2, 3', ']'),
    },
    {
      what: 'an over-long item in the middle stands alone',
      value: [1, 'abcdefghij', 2], width: 8, text: lines('[', '  1,', '  "abcdefghij",', '  2', ']'),
    },
    {
      what: 'empty containers at any depth and a tiny width',
      value: { a: [], b: {}, c: [[], {}] }, width: 0,
      text: lines('{', '  "a": [],', '  "b": {},', '  "c": [', '    [],', '    {}', '  ]', '}'),
    },
    { what: 'empty array at the root, width 0', value: [], width: 0, text: '[]' },
    { what: 'empty object at the root, negative width', value: {}, width: -5, text: '{}' },
    { what: 'a scalar root ignores the width', value: 'long text', width: 1, text: '"long text"' },
    {
      what: 'undefined members left out, inline and broken',
      value: { a: undefined, b: 1, c: { d: undefined }, e: [undefined] }, width: 80,
      text: '{"b": 1, "c": {}, "e": [null]}',
    },
    {
      what: 'undefined members left out of a broken object',
      value: { a: undefined, b: 'x'.repeat(10), c: undefined }, width: 5,
      text: lines('{', '  "b": "xxxxxxxxxx"', '}'),
    },
    { what: 'an object of only undefined members is empty', value: { a: undefined }, width: 0, text: '{}' },
    {
      what: 'keys written as JSON strings, "__proto__" kept',
      value: JSON.parse('{"__proto__": 1, "q\\"k": "\\u0001"}'), width: 80,
      text: '{"__proto__": 1, "q\\"k": "\\u0001"}',
    },
    {
      what: 'a data object with an isLosslessNumber key stays an object',
      value: { isLosslessNumber: true, value: '7' }, width: 80, text: '{"isLosslessNumber": true, "value": "7"}',
    },
    {
      what: 'a value with its own JSON conversion is a scalar',
      value: [new Date(0)], width: 4, text: lines('[', '  "1970-01-01T00:00:00.000Z"', ']'),
    },
  ])('$what', ({ value, width, text }) => {
    expect(smartFormat(value, { maxLineLength: width })).toBe(text)
  })

  it('counts a tab as 4 columns and writes one tab per level', () => {
    const value = { a: [1, 2], b: 1 }
    for (const indent of ['tab', '\t']) {
      expect(smartFormat(value, { indent, maxLineLength: 15 })).toBe(lines('{', '\t"a": [1, 2],', '\t"b": 1', '}'))
      expect(smartFormat(value, { indent, maxLineLength: 14 }))
        .toBe(lines('{', '\t"a": [', '\t\t1, 2', '\t],', '\t"b": 1', '}'))
    }
    // With two spaces the same width leaves room for the array inline.
    expect(smartFormat(value, { indent: 2, maxLineLength: 13 })).toBe(lines('{', '  "a": [1, 2],', '  "b": 1', '}'))
  })

  it.each([
    { indent: 4, unit: '    ' },
    { indent: '4', unit: '    ' },
    { indent: 0, unit: '  ' },
    { indent: 'wide', unit: '  ' },
    { indent: -3, unit: '  ' },
    { indent: undefined, unit: '  ' },
  ])('indent $indent gives $unit.length spaces', ({ indent, unit }) => {
    expect(smartFormat({ a: 'xxxxxxxxxx' }, { indent, maxLineLength: 5 })).toBe(`{\n${unit}"a": "xxxxxxxxxx"\n}`)
  })

  it('uses width 80 when none is given', () => {
    const fits = { k: 'x'.repeat(80 - 9) }
    expect(smartFormat(fits)).toBe(JSON.stringify(fits).replace(':', ': '))
    expect(smartFormat({ k: 'x'.repeat(80 - 8) })).toContain('\n')
  })
})

describe('smartFormat numbers', () => {
  const text = '{"big": 12345678901234567890, "list": [1.50, 2e400, -0.000000000000000000001]}'
  const value = losslessParse(text)
  const wrapped = (v: unknown) => losslessStringify(v)

  it.each([
    { what: 'lossless stringify', stringify: losslessStringify },
    { what: 'a wrapped stringify', stringify: wrapped },
  ])('keeps lossless number text digit for digit with $what', ({ stringify }) => {
    expect(smartFormat(value, { stringify })).toBe(text)
    expect(smartFormat(value, { stringify, maxLineLength: 10 })).toBe(lines(
      '{',
      '  "big": 12345678901234567890,',
      '  "list": [',
      '    1.50,',
      '    2e400,',
      '    -0.000000000000000000001',
      '  ]',
      '}',
    ))
  })

  it('writes a lossless number as its text even through plain JSON.stringify', () => {
    expect(smartFormat([new LosslessNumber('12345678901234567890')], { maxLineLength: 0 }))
      .toBe(lines('[', '  12345678901234567890', ']'))
  })

  it('writes every kind of number as JSON.stringify does', () => {
    let seed = 7
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648)
    const bits = new Uint32Array(2)
    const kinds = [
      () => Number((rand() * 1000).toFixed(Math.floor(rand() * 12))),
      () => Number(`${Math.floor(rand() * 10 ** (1 + Math.floor(rand() * 17)))}e${Math.floor(rand() * 40) - 20}`),
      () => rand() * 2 ** (Math.floor(rand() * 120) - 60),
      () => Math.floor(rand() * 2 ** 53) * (rand() < 0.5 ? -1 : 1),
      () => {
        bits[0] = rand() * 2 ** 32
        bits[1] = rand() * 2 ** 32
        return new Float64Array(bits.buffer)[0]
      },
      () => (Math.floor(rand() * 2 ** 31) - 2 ** 30) * (rand() < 0.1 ? 4 : 1) + (rand() < 0.3 ? 0.5 : 0),
    ]
    const values = Array.from({ length: 60_000 }, (_, i) => kinds[i % kinds.length]())
    values.push(
      1e-6, 9.999999999999997e-7, 1e-7, 0.1, 0.3, 0.1 + 0.2, 4.35, 1e15, 1e15 - 0.5, 999999999999999.9, 2 ** 53,
      2 ** 53 - 1, 2 ** 53 + 2, -(2 ** 31), 2 ** 31, 5e-324, Number.MAX_VALUE, 123456789012345.6, -0.000001234,
    )
    expect(smartFormat(values, { maxLineLength: -1 })).toBe(JSON.stringify(values, null, 2))
  }, HEAVY_TEST_TIMEOUT_MS)

  it('writes numbers JSON cannot hold as null, as JSON does', () => {
    expect(smartFormat([NaN, Infinity, -0, 1e21])).toBe('[null, null, 0, 1e+21]')
  })
})

describe('smartFormat text of scalars and keys', () => {
  class Point {
    constructor(public x: number, public y: number) {}
  }
  it.each([
    {
      what: 'numbers: -0, 32-bit edges, exponents, fractions, and null for what JSON cannot hold',
      value: [0, -0, 1.5, -2147483648, 2147483647, 2147483648, 1e21, 1e-7, 123456789012345680000, NaN, -Infinity, 0.1 + 0.2],
      width: 40,
      text: lines(
        '[', '  0, 0, 1.5, -2147483648, 2147483647,', '  2147483648, 1e+21, 1e-7,',
        '  123456789012345680000, null, null,', '  0.30000000000000004', ']',
      ),
    },
    {
      what: 'escapes: quote, backslash, the letter escapes, other controls; DEL, separators and Latin-1 as they are',
      value: ['"', '\\', '\b\f\n\r\t', '\u0000\u001f\u007f', '\u2028\u2029', 'é ÿ', '/'], width: 30,
      text: lines(
        '[', '  "\\"", "\\\\", "\\b\\f\\n\\r\\t",', '  "\\u0000\\u001f\u007f", "\u2028\u2029",', '  "é ÿ", "/"', ']',
      ),
    },
    {
      what: 'surrogates: a pair as it is, a lone half escaped',
      value: ['\ud800', '\udc00', '\udc00\ud800', 'a\ud83d', '\ud83d\ude00', '\ud83dx'], width: 30,
      text: lines('[', '  "\\ud800", "\\udc00",', '  "\\udc00\\ud800", "a\\ud83d",', '  "😀", "\\ud83dx"', ']'),
    },
    {
      what: 'keys in the order Object.keys gives, escaped like strings',
      value: JSON.parse('{"b": 1, "2": 2, "a\\"b": 3, "1": [4], "": 5, "\\ud800": 6}'), width: 20,
      text: lines('{', '  "1": [4],', '  "2": 2,', '  "b": 1,', '  "a\\"b": 3,', '  "": 5,', '  "\\ud800": 6', '}'),
    },
    {
      what: 'a class instance and an object without a prototype are objects',
      value: [new Point(1, 2), Object.assign(Object.create(null) as object, { b: 1, a: [2] })], width: 14,
      text: lines('[', '  {', '    "x": 1,', '    "y": 2', '  },', '  {', '    "b": 1,', '    "a": [2]', '  }', ']'),
    },
    {
      what: 'empty containers inline where their parent breaks',
      value: { a: [], b: {}, c: [[]], d: [{}], e: { f: {} } }, width: 12,
      text: lines('{', '  "a": [],', '  "b": {},', '  "c": [[]],', '  "d": [{}],', '  "e": {', '    "f": {}', '  }', '}'),
    },
    {
      what: 'containers breaking at several depths',
      value: [[[1, [2, 3]], 'abcdefgh'], { x: { y: { z: [1, 2, 3, 4] } } }], width: 16,
      text: lines(
        '[', '  [', '    [1, [2, 3]],', '    "abcdefgh"', '  ],', '  {', '    "x": {', '      "y": {',
        '        "z": [', '          1, 2,', '          3, 4', '        ]', '      }', '    }', '  }', ']',
      ),
    },
    {
      what: 'a child that fitted in its parent\'s line but not on its own',
      value: { k: [[1, 2, 3, 4, 5], 'a long string here'] }, indent: 'tab', width: 22,
      text: lines('{', '\t"k": [', '\t\t[', '\t\t\t1, 2, 3,', '\t\t\t4, 5', '\t\t],', '\t\t"a long string here"', '\t]', '}'),
    },
  ])('$what', ({ value, indent, width, text }) => {
    expect(smartFormat(value, { indent, maxLineLength: width })).toBe(text)
  })

  it('keeps lossless numbers as their text, -0 and exponents included', () => {
    const value = losslessParse('{"big": 12345678901234567890, "f": 1.50, "e": 2e400, "n": -0, "list": [1.0, 100000000000000000001]}')
    expect(smartFormat(value, { stringify: losslessStringify, maxLineLength: 20 })).toBe(lines(
      '{', '  "big": 12345678901234567890,', '  "f": 1.50,', '  "e": 2e400,', '  "n": -0,',
      '  "list": [', '    1.0,', '    100000000000000000001', '  ]', '}',
    ))
  })

  it('lists no member an object inherits, even when Object.prototype has enumerable ones', () => {
    expect(smartFormat([Object.assign(Object.create({ inherited: 1 }) as object, { own: 2 })])).toBe('[{"own": 2}]')
    const proto = Object.prototype as Record<string, unknown>
    proto.inherited = 1
    try {
      expect(smartFormat({ a: 1, b: { c: 2 } }, { maxLineLength: 20 })).toBe(lines('{', '  "a": 1,', '  "b": {"c": 2}', '}'))
    } finally {
      delete proto.inherited
    }
  })

  it('is unaffected by a stringify that formats other values meanwhile', () => {
    const value = { when: new Date(0), list: [1, 2, [3, 4]], text: 'x'.repeat(40) }
    const stringify = (v: unknown) => {
      smartFormat({ inner: [v, 'y'.repeat(50)] }, { maxLineLength: 0 })
      return JSON.stringify(v)
    }
    expect(smartFormat(value, { stringify, maxLineLength: 20 })).toBe(smartFormat(value, { maxLineLength: 20 }))
  })
})

// A small seeded generator, so a failure names a case that can be run again.
function randomValue(seed: number): unknown {
  let s = seed
  const rand = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648)
  const strings = ['', 'a', 'with "quotes"', 'line\nbreak', 'ключ', '\u2028', 'tab\t', '😀', '__proto__', '10', 'x'.repeat(30)]
  const scalar = (): unknown => {
    const r = rand()
    if (r < 0.3) return strings[Math.floor(rand() * strings.length)]
    if (r < 0.6) return Math.round(rand() * 1e6) / (rand() < 0.5 ? 1 : 1000)
    if (r < 0.8) return rand() < 0.5
    return null
  }
  const make = (depth: number): unknown => {
    const r = rand()
    if (depth > 4 || r < 0.35) return scalar()
    const n = Math.floor(rand() * 7)
    if (r < 0.65) return Array.from({ length: n }, () => make(depth + 1))
    const o: Record<string, unknown> = {}
    for (let i = 0; i < n; i++) {
      const key = strings[Math.floor(rand() * strings.length)]
      Object.defineProperty(o, key, { value: make(depth + 1), enumerable: true, writable: true, configurable: true })
    }
    return o
  }
  return make(0)
}

/** True for a line holding a bracket, one scalar or one empty container, maybe after a key. */
function isSingleValueLine(line: string): boolean {
  const rest = line.trimStart().replace(/,$/, '').replace(/^"(?:[^"\\]|\\.)*": /, '')
  if (['[', '{', ']', '}'].includes(rest)) return true
  try {
    const v = JSON.parse(rest)
    return typeof v !== 'object' || v === null || Object.keys(v).length === 0
  } catch {
    return false
  }
}

/** The layout rules written out plainly, building every one-line form in full at every level. */
function plainSmartFormat(value: unknown, indent: number | 'tab', max: number): string {
  const unit = indent === 'tab' ? '\t' : ' '.repeat(indent)
  const unitWidth = indent === 'tab' ? 4 : indent
  const isContainer = (v: unknown): v is object => typeof v === 'object' && v !== null && !(v instanceof LosslessNumber)
  const text = (v: unknown) => (v instanceof LosslessNumber ? v.value : JSON.stringify(v) ?? 'null')
  const members = (o: object) => Object.keys(o).filter((k) => (o as Record<string, unknown>)[k] !== undefined)
  const inline = (v: unknown): string => {
    if (!isContainer(v)) return text(v)
    if (Array.isArray(v)) return '[' + v.map(inline).join(', ') + ']'
    const o = v as Record<string, unknown>
    return members(o).length === 0 ? '{}' : '{' + members(o).map((k) => JSON.stringify(k) + ': ' + inline(o[k])).join(', ') + '}'
  }
  const layout = (v: unknown, level: number, prefix: number): string => {
    if (!isContainer(v)) return text(v)
    if (level * unitWidth + prefix + inline(v).length <= max) return inline(v)
    const inner = unit.repeat(level + 1)
    const outer = unit.repeat(level)
    if (Array.isArray(v)) {
      if (v.length === 0) return '[]'
      if (v.every((x) => !isContainer(x))) {
        const closed: string[] = []
        let current = ''
        for (const t of v.map(text)) {
          const candidate = current ? current + ', ' + t : t
          if (current && (level + 1) * unitWidth + candidate.length + 1 > max) {
            closed.push(current + ',')
            current = t
          } else current = candidate
        }
        if (current) closed.push(current)
        return '[\n' + closed.map((l) => inner + l).join('\n') + '\n' + outer + ']'
      }
      return '[\n' + v.map((x) => inner + layout(x, level + 1, 0)).join(',\n') + '\n' + outer + ']'
    }
    const o = v as Record<string, unknown>
    const keys = members(o)
    if (keys.length === 0) return '{}'
    return '{\n' + keys.map((k) => inner + JSON.stringify(k) + ': ' + layout(o[k], level + 1, JSON.stringify(k).length + 2)).join(',\n') + '\n' + outer + '}'
  }
  return layout(value, 0, 0)
}

describe('smartFormat against plain implementations', () => {
  it('agrees with the rules written out plainly at every width and indent', () => {
    const widths = [...Array.from({ length: 16 }, (_, i) => i * 3), 80, 400]
    const numbers = Array.from({ length: 300 }, (_, i) => [i * 1.5, -i, i % 7 === 0, i % 11 === 0 ? null : 1e21 * i, NaN][i % 5])
    const fixed = [numbers, { list: numbers, more: [numbers, [1, 'a,b', 2]] }, [true, false, null], [1234567890123456, 1]]
    for (let seed = 1; seed <= 80 + fixed.length; seed++) {
      const value = seed > 80 ? fixed[seed - 81] : randomValue(seed)
      for (const indent of [2, 4, 'tab'] as const) {
        for (const width of widths) {
          expect(smartFormat(value, { indent, maxLineLength: width }), `seed ${seed} indent ${indent} width ${width}`)
            .toBe(plainSmartFormat(value, indent, width))
        }
      }
    }
  }, HEAVY_TEST_TIMEOUT_MS)

  it('agrees with them on a document many times longer than the text it writes at once', () => {
    // Stretches of plain ASCII, of Latin-1 and of wider characters, and strings longer than a
    // chunk, so the text is decoded in every form and the buffer has to grow.
    const value = Array.from({ length: 3000 }, (_, i) => ({
      id: i, name: i % 500 < 200 ? `user${i}` : i % 500 < 350 ? `usé${i}` : `ключ${i}`,
      tags: i % 7 === 0 ? [] : ['a', 'b', i % 3 === 0 ? 'line\nbreak' : 'c'],
      nested: { deep: { list: Array.from({ length: i % 5 }, (_, k) => k * 1.5) } },
      ...(i % 1000 === 999 ? { long: 'w'.repeat(40_000) + '\u00e9'.repeat(i % 2) } : {}),
    }))
    for (const [indent, width] of [[2, 80], [4, 40], ['tab', 120]] as const) {
      expect(smartFormat(value, { indent, maxLineLength: width })).toBe(plainSmartFormat(value, indent, width))
    }
    const packed = {
      numbers: Array.from({ length: 50_000 }, (_, i) => (i % 3 === 0 ? i * 1.25 : -i)),
      words: Array.from({ length: 20_000 }, (_, i) => ['ключ', 'é', 'plain'][i % 3]),
    }
    expect(smartFormat(packed, { maxLineLength: 80 })).toBe(plainSmartFormat(packed, 2, 80))
  }, HEAVY_TEST_TIMEOUT_MS)

  it('agrees with them on long strings wherever they stand', () => {
    const plain = 'x'.repeat(1500)
    const escaped = 'é"\n\\'.repeat(400)
    const lone = '\ud800' + 'y'.repeat(2000) + '\udfff'
    const value = {
      member: plain, packed: [plain, 'short', escaped, 1, lone, 'z'], mixed: [{ a: 1 }, escaped, lone],
      nested: [[plain, [escaped]], { k: lone }],
    }
    for (const width of [0, 80, 1600, 10_000]) {
      for (const indent of [2, 'tab'] as const) {
        expect(smartFormat(value, { indent, maxLineLength: width }), `width ${width}`).toBe(plainSmartFormat(value, indent, width))
      }
    }
    // At the widths where a long string just fits its line or just does not.
    const edges: [unknown, number[]][] = [[['a', plain], [1508, 1509]], [['a', plain, ...Array(600).fill(1)], [1509, 1510, 1511]]]
    for (const [edge, widths] of edges) {
      for (const width of widths) expect(smartFormat(edge, { maxLineLength: width })).toBe(plainSmartFormat(edge, 2, width))
    }
    expect(smartFormat(escaped)).toBe(JSON.stringify(escaped))
  })

  it('writes the same text in a page, which has no Buffer to decode with', async () => {
    const value = Array.from({ length: 2000 }, (_, i) => ({
      id: i, text: i < 700 ? `plain ${i}` : i < 1400 ? `latin é ${i}` : `wide ключ ${i}`, list: [i, -i / 4],
    }))
    const withBuffer = smartFormat(value, { maxLineLength: 40 })
    const buffer = globalThis.Buffer
    vi.resetModules()
    Reflect.deleteProperty(globalThis, 'Buffer')
    try {
      const fresh = await import('./smart-format')
      expect(fresh.smartFormat(value, { maxLineLength: 40 })).toBe(withBuffer)
    } finally {
      globalThis.Buffer = buffer
    }
    expect(withBuffer).toBe(plainSmartFormat(value, 2, 40))
  })

  const seeds = Array.from({ length: 200 }, (_, i) => i + 1)

  it('breaks every container like JSON.stringify when nothing fits', () => {
    for (const seed of seeds) {
      const value = randomValue(seed)
      expect(smartFormat(value, { maxLineLength: -1 }), `seed ${seed}`).toBe(JSON.stringify(value, null, 2))
      expect(smartFormat(value, { indent: 'tab', maxLineLength: -1 }), `seed ${seed}`).toBe(JSON.stringify(value, null, '\t'))
    }
  })

  it('writes the same value back at every width', () => {
    for (const seed of seeds) {
      const value = randomValue(seed)
      for (const width of [0, 10, 20, 40, 80, 400]) {
        const text = smartFormat(value, { maxLineLength: width })
        expect(JSON.parse(text), `seed ${seed} width ${width}`).toEqual(value)
        // A line passes the width only when it holds one value that fits no other way.
        for (const line of text.split('\n')) {
          if (line.length > width + 1) expect(isSingleValueLine(line), `seed ${seed} width ${width}: ${line}`).toBe(true)
        }
      }
    }
  }, HEAVY_TEST_TIMEOUT_MS)
})

describe('smartFormat work', () => {
  function counting() {
    const seen = new Map<unknown, number>()
    const stringify = (v: unknown) => {
      seen.set(v, (seen.get(v) ?? 0) + 1)
      return JSON.stringify(v)
    }
    return { seen, stringify }
  }

  it('writes each item of a long nested array about once', () => {
    const items = Array.from({ length: 5000 }, (_, i) => `s${i}`)
    const value = { a: { b: { c: { d: items } } } }
    const { seen, stringify } = counting()
    smartFormat(value, { stringify, maxLineLength: 80 })
    const calls = [...seen.values()].reduce((a, b) => a + b, 0)
    // Each abandoned one-line attempt may have written up to a line's worth of items.
    expect(calls).toBeLessThan(items.length + 5 * 80)
  })

  it('does not write a long string for the attempts of its enclosing containers', () => {
    const long = 'x'.repeat(10_000)
    const { seen, stringify } = counting()
    smartFormat([[[[{ k: long }]]]], { stringify, maxLineLength: 80 })
    expect(seen.get(long)).toBe(1)
  })

  it('handles a wide array of records', () => {
    const value = Array.from({ length: 2000 }, (_, i) => ({ id: i, name: `n${i}`, tags: ['a', 'b'] }))
    const text = smartFormat(value, { maxLineLength: 60 })
    expect(text.split('\n')).toHaveLength(2002)
    expect(JSON.parse(text)).toEqual(value)
  })
})

describe('smartFormat as the program calls it', () => {
  // The fast path, which the benchmark times, writes these scalars without calling any stringify;
  // a wrapper around the library's stringify would be called for each of them.
  it.each([
    ['native', nativeParser, '{"s": "x\\"y", "n": [1.5, 0, 1e+21], "b": true, "z": null}'],
    ['lossless', losslessParser, '{"s": "x\\"y", "n": [1.50, -0, 1e21], "b": true, "z": null}'],
    ['watched lossless', watchParser(losslessParser), '{"s": "x\\"y", "n": [1.50, -0, 1e21], "b": true, "z": null}'],
  ])('%s parser: each string, number, boolean and null written by the layout itself', (_what, parser, text) => {
    const value = parser.parse('{"s": "x\\"y", "n": [1.50, -0, 1e21], "b": true, "z": null}')
    const stringify = vi.spyOn(parser, 'stringify')
    try {
      expect(layoutValue(value, 'smart', parser, { indent: 2, smartWidth: 80 })).toBe(text)
      expect(stringify).not.toHaveBeenCalled()
    } finally {
      stringify.mockRestore()
    }
  })
})
