import { execFileSync } from 'node:child_process'
import Papa from 'papaparse'
import { describe, expect, it } from 'vitest'
import { csvFieldFormatter, encodeCsv, encodeWindows1251, isUnusableDelimiter, previewOf, rowsToCsv } from './csv-export'
import { parseCsv } from './csv-import'
import { decodeText } from './decode'
import { MIXED_VALUE_TABLES } from './export-tables.test-support'
import { flattenPredicate } from './paths'

const defaults = { header: true, delimiter: ';', flatten: flattenPredicate() }

describe('rowsToCsv', () => {
  it('writes a header and one CR LF line per row, nested objects spread into columns', () => {
    const rows = [1, 2, 3].map((id) => ({ id, address: { city: 'Omsk' } }))
    expect(rowsToCsv(rows, defaults)).toBe('id;address.city\r\n1;Omsk\r\n2;Omsk\r\n3;Omsk\r\n')
  })

  const nested = [{ a: { b: 1 }, tags: ['x', 'y'] }]
  it.each([
    { what: 'flattening off keeps an object as quoted JSON', flatten: flattenPredicate(false), csv: 'a;tags\r\n"{""b"":1}";"[""x"",""y""]"\r\n' },
    { what: 'arrays spread when asked', flatten: flattenPredicate(true, true), csv: 'a.b;tags[0];tags[1]\r\n1;x;y\r\n' },
    { what: 'arrays stay JSON by default', flatten: flattenPredicate(), csv: 'a.b;tags\r\n1;"[""x"",""y""]"\r\n' },
  ])('$what', ({ flatten, csv }) => {
    expect(rowsToCsv(nested, { ...defaults, flatten })).toBe(csv)
  })

  it('writes null and missing values as empty fields and the empty text quoted', () => {
    expect(rowsToCsv([{ a: null, b: '' }, { c: true }], { ...defaults, header: false })).toBe(';"";\r\n;;true\r\n')
  })

  it('takes keys that name Object members as columns and reads only own values', () => {
    const doc = JSON.parse('[{"constructor":1,"toString":2,"valueOf":3,"hasOwnProperty":4,"__proto__":{"x":5}},{"id":6}]')
    const csv = rowsToCsv(doc, defaults)
    expect(csv).toBe('constructor;toString;valueOf;hasOwnProperty;__proto__.x;id\r\n1;2;3;4;5;\r\n;;;;;6\r\n')
    expect(({} as Record<string, unknown>).x).toBeUndefined()
  })

  // A round trip through the export and back, by our importer and by papaparse, for every
  // delimiter offered and for characters that mean something in a regular expression.
  const rows = [
    { id: 1, text: 'plain', quote: 'say "hi"', multi: 'line1\r\nline2', cyr: 'Привет, мир', empty: '', last: 'x' },
    { id: 2, text: 'a,b;c\td|e]f\\g^h', quote: '"', multi: 'lf\nonly', cyr: 'ёЁ', empty: null, last: 'y' },
  ]
  it.each([',', ';', '\t', '|', ']', '\\', '^', '-'])('reads back what it wrote with the delimiter %j', (delimiter) => {
    const csv = rowsToCsv(rows, { ...defaults, delimiter })
    expect(parseCsv(csv, { header: true, delimiter, nested: true, types: true })).toEqual(rows)
    const papa = Papa.parse<Record<string, string>>(csv, { header: true, delimiter, newline: '\r\n', skipEmptyLines: true })
    expect(papa.errors).toEqual([])
    expect(papa.data).toEqual(rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, v === null ? '' : String(v)]))))
  })

  it.each(MIXED_VALUE_TABLES)('writes every value of $what, read back by papaparse', ({ rows, arrays, header, cells }) => {
    const csv = rowsToCsv(rows, { ...defaults, flatten: flattenPredicate(true, arrays) })
    const papa = Papa.parse<string[]>(csv, { delimiter: ';', newline: '\r\n', skipEmptyLines: true })
    expect(papa.errors).toEqual([])
    expect(papa.data).toEqual([header, ...cells.map((row) => row.map((v) => (v === undefined ? '' : String(v))))])
  })

  it.each(['"', '\r', '\n'])('refuses the delimiter %j, which a reader could not tell from quoting or line ends', (delimiter) => {
    expect(isUnusableDelimiter(delimiter)).toBe(true)
    expect(() => rowsToCsv(rows, { ...defaults, delimiter })).toThrow('cannot be the delimiter')
  })

  it('quotes a field that holds the delimiter', () => {
    expect(['a]b', 'a^b', 'a\\b'].map((v, i) => csvFieldFormatter(']^\\'[i])(v))).toEqual(['"a]b"', '"a^b"', '"a\\b"'])
  })
})

describe('previewOf', () => {
  it('gives the first lines joined with line feeds, keeping breaks inside a line', () => {
    const csv = 'h\r\n' + Array.from({ length: 40 }, (_, i) => i + '\r\n').join('')
    const preview = previewOf(csv)
    expect(preview.split('\n')).toHaveLength(30)
    expect(preview.startsWith('h\n0\n1\n')).toBe(true)
    expect(previewOf('a\r\nb')).toBe('a\nb')
  })
})

describe('encodeWindows1251', () => {
  // Every byte from 0x80 except 0x98, which glibc leaves undefined and the web maps to U+0098.
  const bytes = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i).filter((b) => b !== 0x98)
  const iconvText = execFileSync('iconv', ['-f', 'CP1251', '-t', 'UTF-8'], { input: bytes }).toString('utf8')

  it('agrees with iconv both ways on every byte', () => {
    expect(decodeText(bytes, 'windows-1251')).toBe(iconvText)
    expect(encodeWindows1251(iconvText)).toEqual(bytes)
    expect(new Uint8Array(execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP1251'], { input: 'Съешь ещё, №5' })))
      .toEqual(encodeWindows1251('Съешь ещё, №5'))
  })

  it('keeps the web table\'s 0x98 and writes one "?" per character it cannot hold', () => {
    expect(encodeWindows1251('\u0098')).toEqual(new Uint8Array([0x98]))
    expect(encodeWindows1251('a😀中\ud800b\u0000')).toEqual(new Uint8Array([0x61, 0x3f, 0x3f, 0x3f, 0x62, 0]))
  })
})

describe('encodeCsv', () => {
  it.each([
    { encoding: 'utf8bom', head: [0xef, 0xbb, 0xbf, 0xd0, 0x91], type: 'text/csv;charset=utf-8' },
    { encoding: 'utf8', head: [0xd0, 0x91], type: 'text/csv;charset=utf-8' },
    { encoding: 'cp1251', head: [0xc1], type: 'text/csv;charset=windows-1251' },
  ])('$encoding', ({ encoding, head, type }) => {
    const { bytes, type: got } = encodeCsv('Б\r\n', encoding)
    expect([...bytes]).toEqual([...head, 0x0d, 0x0a])
    expect(got).toBe(type)
  })
})
