import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { strFromU8, unzipSync } from 'fflate'
import { LosslessNumber } from 'lossless-json'
import { afterAll, describe, expect, it } from 'vitest'
import * as XLSX from 'xlsx'
import { MIXED_VALUE_TABLES } from './export-tables.test-support'
import { flattenPredicate } from './paths'
import { toPlainJson } from '../json/plain-json'
import { cleanSheetName, columnName, jsonToXlsx, xmlText } from './xlsx-writer'

// Debian's Python, where python3-openpyxl is installed (not a Python of the user's own).
const PYTHON = '/usr/bin/python3'
const dir = mkdtempSync(join(tmpdir(), 'xlsx-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

/** What openpyxl reads back, after every part has parsed as XML. */
interface ReadBack {
  parts: string[]
  title: string
  cells: [string, unknown, string][]
  bold: string[]
  freeze: string | null
  filter: string | null
  widths: Record<string, number>
}

const READ_BACK = `
import json, sys, zipfile, xml.dom.minidom, openpyxl
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    parts = z.namelist()
    for name in parts:
        xml.dom.minidom.parseString(z.read(name))
ws = openpyxl.load_workbook(path).active
cells, bold = [], []
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            cells.append([c.coordinate, c.value, c.data_type])
        if c.font is not None and c.font.b:
            bold.append(c.coordinate)
print(json.dumps({"parts": parts, "title": ws.title, "cells": cells, "bold": bold,
    "freeze": ws.freeze_panes, "filter": ws.auto_filter.ref,
    "widths": {k: d.width for k, d in ws.column_dimensions.items()}}))
`

let n = 0
function readBack(data: Uint8Array): ReadBack {
  const file = join(dir, `book${n++}.xlsx`)
  writeFileSync(file, data)
  return JSON.parse(execFileSync(PYTHON, ['-c', READ_BACK, file], { encoding: 'utf8' })) as ReadBack
}

function part(data: Uint8Array, name: string): string {
  return strFromU8(unzipSync(data)[name])
}

// Debian's openpyxl undoes _x005F_ but leaves other escapes as they are, so the carriage
// returns are read back by SheetJS below.
const lookalikes = ['_x0041_', 'file_x0020_name', '<b>&"</b>', 'tab\there\nline', '_x00e9_ and _x12_', '__x0041__']

// Each read back starts a Python: give a loaded machine time.
describe('jsonToXlsx read back by openpyxl', { timeout: 30_000 }, () => {
  it('writes a bold frozen header with a filter over the data', () => {
    const { data, rows, cols } = jsonToXlsx([{ id: 1, name: 'Ann' }, { id: 2, name: 'Bob' }])
    expect([rows, cols]).toEqual([2, 2])
    const book = readBack(data)
    expect(book.parts).toEqual([
      '[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'docProps/app.xml', 'xl/workbook.xml',
      'xl/_rels/workbook.xml.rels', 'xl/styles.xml', 'xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml',
    ])
    expect(book).toMatchObject({
      title: 'Data', bold: ['A1', 'B1'], freeze: 'A2', filter: 'A1:B3',
      cells: [['A1', 'id', 's'], ['B1', 'name', 's'], ['A2', 1, 'n'], ['B2', 'Ann', 's'], ['A3', 2, 'n'], ['B3', 'Bob', 's']],
    })
    expect(part(data, 'xl/worksheets/sheet1.xml')).toContain('<dimension ref="A1:B3"/>')
  })

  it('writes numbers, booleans, long identifiers and nested values by their kind', () => {
    const value = toPlainJson([{ big: new LosslessNumber('12345678901234567890'), f: 3.5, ok: true, no: false, tags: ['x'], e: 1e21, nil: null }])
    const book = readBack(jsonToXlsx(value).data)
    expect(book.cells.slice(7)).toEqual([
      ['A2', '12345678901234567890', 's'], ['B2', 3.5, 'n'], ['C2', true, 'b'], ['D2', false, 'b'], ['E2', '["x"]', 's'], ['F2', 1e21, 'n'],
    ])
    expect(part(jsonToXlsx(value).data, 'xl/worksheets/sheet1.xml')).toContain('<v>1e+21</v>')
  })

  it('writes text that looks like escapes and markup so that it reads back unchanged', () => {
    const book = readBack(jsonToXlsx(lookalikes.map((t) => ({ t })), { header: false }).data)
    expect(book.cells.map((c) => c[1])).toEqual(lookalikes)
  })

  it('drops characters XML cannot hold and cuts long texts', () => {
    const book = readBack(jsonToXlsx([{ a: 'x\u0001\u000b\ufffey\ud800', b: 'z'.repeat(40000) }], { header: false }).data)
    expect(book.cells.map((c) => (c[1] as string).length)).toEqual([2, 32767])
  })

  it('fits column widths: start 6, raised by content up to 60, header text + 2', () => {
    const book = readBack(jsonToXlsx([{ t: 'a'.repeat(100), b: true, longheadername: 123456789 }]).data)
    expect(book.widths).toEqual({ A: 61, B: 7, C: 17 })
  })

  it('without a header: data from row 1, no frozen pane, no filter, no defined name', () => {
    const { data } = jsonToXlsx([{ a: 1 }], { header: false })
    const book = readBack(data)
    expect(book).toMatchObject({ freeze: null, filter: null, cells: [['A1', 1, 'n']] })
    expect(part(data, 'xl/workbook.xml')).not.toContain('definedName')
  })

  it('with a header and no rows: an empty header row, the range A1, no columns', () => {
    const { data, cols } = jsonToXlsx([])
    const sheet = part(data, 'xl/worksheets/sheet1.xml')
    expect(cols).toBe(0)
    expect(sheet).toContain('<dimension ref="A1"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>')
    expect(sheet).not.toMatch(/<cols>|autoFilter|pane/)
    expect(readBack(data)).toMatchObject({ freeze: null, filter: null, cells: [] })
  })

  it.each([
    { rows: [1, 2], header: 'value' },
    { rows: [{ a: 1 }, 2], header: 'value' },
  ])('heads a single column of plain values "value"', ({ rows, header }) => {
    const cells = readBack(jsonToXlsx(rows, { flatten: flattenPredicate(true, false) }).data).cells
    expect(cells[0]).toEqual(['A1', header, 's'])
    expect(cells.length).toBe(3)
  })

  it.each(MIXED_VALUE_TABLES)('writes every value of $what', ({ rows, arrays, header, cells }) => {
    const kind = (v: unknown) => (typeof v === 'number' ? 'n' : typeof v === 'boolean' ? 'b' : 's')
    const expected = [
      ...header.map((text, i) => [columnName(i) + '1', text, 's']),
      ...cells.flatMap((row, r) => row.flatMap((v, i) => (v === undefined ? [] : [[columnName(i) + (r + 2), v, kind(v)]]))),
    ]
    const book = readBack(jsonToXlsx(rows, { flatten: flattenPredicate(true, arrays) }).data)
    expect(book.cells).toEqual(expected)
  })

  it('counts shared strings per cell and stores each text once', () => {
    const sst = part(jsonToXlsx([{ a: 'same' }, { a: 'same' }], { header: false }).data, 'xl/sharedStrings.xml')
    expect(sst).toContain('count="2" uniqueCount="1"')
  })
})

describe('jsonToXlsx read back by SheetJS', () => {
  it('names the filter database of the sheet, an apostrophe in the name doubled', () => {
    const { data } = jsonToXlsx([{ a: 1, b: 2 }, { a: 3, b: 4 }], { sheetName: "Bob's & 'co'" })
    const book = XLSX.read(data, { type: 'array', bookDeps: true })
    expect(book.SheetNames).toEqual(["Bob's & 'co"])
    expect(book.Workbook?.Names).toEqual([
      expect.objectContaining({ Name: '_xlnm._FilterDatabase', Sheet: 0, Hidden: true, Ref: "'Bob''s & ''co'!$A$1:$B$3" }),
    ])
    expect(XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]])).toEqual([{ a: 1, b: 2 }, { a: 3, b: 4 }])
  })

  it('names in the filter the sheet that a reader finds, also when the name held a tab or a line break', () => {
    const { data } = jsonToXlsx([{ a: 1 }], { sheetName: 'Q1\tsales\nEU' })
    const workbook = part(data, 'xl/workbook.xml')
    expect(workbook).toContain('<sheet name="Q1 sales EU"')
    expect(workbook).toContain(">'Q1 sales EU'!$A$1:$A$2</definedName>")
    expect(readBack(data).title).toBe('Q1 sales EU')
  }, 30_000)

  it('writes carriage returns as escapes that read back as themselves', () => {
    const texts = [...lookalikes, 'a\r\nb\rc']
    const { data } = jsonToXlsx(texts.map((t) => ({ t })), { header: false })
    expect(part(data, 'xl/sharedStrings.xml')).not.toContain('\r')
    const book = XLSX.read(data, { type: 'array' })
    expect(XLSX.utils.sheet_to_json(book.Sheets[book.SheetNames[0]], { header: 1 })).toEqual(texts.map((t) => [t]))
  })
})

describe('limits', () => {
  it('refuses more than 16384 columns', () => {
    const row = Object.fromEntries(Array.from({ length: 16385 }, (_, i) => ['c' + i, 1]))
    expect(() => jsonToXlsx([row])).toThrow('too many columns: 16385 (Excel max 16384)')
  })

  it('gives the row limit that applies, with a header row and without', () => {
    const rows = new Array(1048576).fill(null)
    expect(() => jsonToXlsx(rows)).toThrow('too many rows: 1048576 (Excel max 1048575)')
    // The limit without a header row is one row more; the message names the same maximum.
    expect(() => jsonToXlsx(rows, { header: false })).not.toThrow()
    expect(() => jsonToXlsx(rows.concat(null), { header: false })).toThrow('too many rows: 1048577 (Excel max 1048575)')
  })
})

describe('writer helpers', () => {
  it.each([[0, 'A'], [25, 'Z'], [26, 'AA'], [701, 'ZZ'], [702, 'AAA'], [16383, 'XFD']])('column %i is %s', (i, name) => {
    expect(columnName(i)).toBe(name)
  })

  it.each([
    ['Sales/2024', 'Sales 2024'], ['a'.repeat(40), 'a'.repeat(31)], ["'''", 'Sheet1'], ['   ', 'Sheet1'], ['', 'Sheet1'],
    ["Bob's", "Bob's"], ["  'x'  ", 'x'], ['\u0001\u0002', 'Sheet1'], ['a[1]:*?\\', 'a 1'], ['x'.repeat(30) + " '", 'x'.repeat(30)],
    ['a\tb', 'a b'], ['a\r\nb', 'a  b'], ['\tq3\n', 'q3'], ['\t\r\n', 'Sheet1'],
  ])('sheet name %j -> %j', (name, clean) => {
    expect(cleanSheetName(name)).toBe(clean)
  })

  it('escapes XML specials and drops what XML cannot hold', () => {
    expect(xmlText('a&<>"\'\t\n\r\u0000\uffff\ud83d\ude00\udc00')).toBe('a&amp;&lt;&gt;&quot;\'\t\n\r\ud83d\ude00')
  })
})
