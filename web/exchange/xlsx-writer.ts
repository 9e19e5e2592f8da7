/**
 * The XLSX writer: rows of plain JSON as a workbook of one sheet, with a bold frozen header row,
 * an auto-filter, fitted column widths, numbers and booleans as themselves and everything else as
 * shared text. Every part is written here as SpreadsheetML and packed with fflate.
 *
 * The page loads this module only when the first workbook is saved.
 */
import { stringifyPath } from 'csv42'
import { Zip, ZipDeflate } from 'fflate'
import { PRODUCT_SITE } from '../i18n/dictionary'
import { flattenPredicate, tableColumns, type FlattenTest } from './paths'

export const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'
export const MAX_COLUMNS = 16384
/** Rows of a sheet, the header row included. */
export const MAX_ROWS = 1048576
/** A cell holds at most this many characters (UTF-16 code units); longer texts are cut. */
export const MAX_CELL_CHARS = 32767
export const MAX_SHEET_NAME_CHARS = 31
export const DEFAULT_SHEET_NAME = 'Data'
const FALLBACK_SHEET_NAME = 'Sheet1'
/** Column widths in characters: where they start and how far content raises them. */
const START_WIDTH_CHARS = 6
const MAX_WIDTH_CHARS = 60
/** The sheet is encoded in pieces of about this many characters, never as one string. */
const SHEET_CHUNK_CHARS = 1 << 16
const DEFLATE_LEVEL = 6

const NS_MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
const NS_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
const NS_PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships'
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

export interface XlsxOptions {
  flatten?: FlattenTest
  header?: boolean
  sheetName?: string
}

export interface XlsxResult {
  /** The workbook's bytes (a ZIP archive). */
  data: Uint8Array
  rows: number
  cols: number
}

// Characters XML 1.0 does not allow, and surrogate halves without their partner.
// eslint-disable-next-line no-control-regex
const XML_INVALID = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g
// eslint-disable-next-line no-control-regex
const XML_SPECIAL = /[&<>"\u0000-\u001f\ud800-\udfff\ufffe\uffff]/
const XML_ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }

/** Text for XML content or an attribute: characters XML cannot hold dropped, & < > " escaped;
 * tab, line feed and carriage return stay. */
export function xmlText(value: string): string {
  if (!XML_SPECIAL.test(value)) return value
  return value.replace(XML_INVALID, '').replace(/[&<>"]/g, (c) => XML_ENTITIES[c])
}

// Spreadsheet readers turn _xHHHH_ into the character HHHH and read a bare CR as LF.
const ESCAPE_LOOKALIKE = /_(?=x[0-9A-Fa-f]{4}_)/g

/** The text of a shared string: `xmlText`, with the underscore of an _xHHHH_ look-alike written
 * as _x005F_ and carriage returns as _x000D_, so that a reader gets the text back unchanged. */
export function cellText(value: string): string {
  return xmlText(value).replace(ESCAPE_LOOKALIKE, '_x005F_').replaceAll('\r', '_x000D_')
}

/** Column letters of a 0-based index: A … Z, AA … ZZ, AAA … XFD. */
export function columnName(index: number): string {
  let name = ''
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name
  return name
}

const EDGE_BLANKS_AND_APOSTROPHES = /^[\s']+|[\s']+$/g

/** A sheet name Excel accepts: \ / ? * : [ ] and tabs and line breaks become blanks, characters
 * XML cannot hold go, blanks and apostrophes leave both ends, at most 31 characters; "Sheet1" when
 * nothing is left. A tab or line break would reach a reader of the sheet's name attribute as a
 * blank, but the filter's defined name as itself: then the filter would name another sheet. */
export function cleanSheetName(name: string): string {
  const cleaned = (name || FALLBACK_SHEET_NAME)
    .replace(XML_INVALID, '')
    .replace(/[\\/?*:[\]\t\n\r]/g, ' ')
    .replace(EDGE_BLANKS_AND_APOSTROPHES, '')
  // A cut can leave a blank or an apostrophe at the end again.
  const cut = cleaned.slice(0, MAX_SHEET_NAME_CHARS).replace(/[\ud800-\udbff]$/, '').replace(EDGE_BLANKS_AND_APOSTROPHES, '')
  return cut || FALLBACK_SHEET_NAME
}

/** The shared strings of a sheet: one entry per distinct text (cut to the cell limit). */
class SharedStrings {
  readonly index = new Map<string, number>()
  /** Cells of type s, header cells included. */
  count = 0

  add(text: string): number {
    const cut = text.length > MAX_CELL_CHARS ? text.slice(0, MAX_CELL_CHARS) : text
    this.count++
    let i = this.index.get(cut)
    if (i === undefined) this.index.set(cut, (i = this.index.size))
    return i
  }
}

/** Collects the pieces of a part and hands them on as UTF-8 chunks. */
class ChunkWriter {
  private parts: string[] = []
  private chars = 0
  private readonly encoder = new TextEncoder()

  constructor(private readonly emit: (chunk: Uint8Array) => void) {}

  write(text: string): void {
    this.parts.push(text)
    this.chars += text.length
    if (this.chars >= SHEET_CHUNK_CHARS) this.flush()
  }

  flush(): void {
    if (this.parts.length === 0) return
    this.emit(this.encoder.encode(this.parts.join('')))
    this.parts = []
    this.chars = 0
  }
}

function rootPart(body: string): Uint8Array {
  return new TextEncoder().encode(XML_HEAD + body)
}

function relationships(rels: [id: string, type: string, target: string][]): Uint8Array {
  return rootPart(`<Relationships xmlns="${NS_PKG_REL}">`
    + rels.map(([id, type, target]) => `<Relationship Id="${id}" Type="${type}" Target="${target}"/>`).join('')
    + '</Relationships>')
}

const CONTENT_TYPES = rootPart('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  + '<Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
  + '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
  + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
  + '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
  + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
  + '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
  + '</Types>')

const PACKAGE_RELS = relationships([
  ['rId1', NS_REL + '/officeDocument', 'xl/workbook.xml'],
  ['rId2', NS_PKG_REL + '/metadata/core-properties', 'docProps/core.xml'],
  ['rId3', NS_REL + '/extended-properties', 'docProps/app.xml'],
])

const WORKBOOK_RELS = relationships([
  ['rId1', NS_REL + '/worksheet', 'worksheets/sheet1.xml'],
  ['rId2', NS_REL + '/styles', 'styles.xml'],
  ['rId3', NS_REL + '/sharedStrings', 'sharedStrings.xml'],
])

const FONT = '<sz val="11"/><name val="Calibri"/><family val="2"/>'
const STYLES = rootPart(`<styleSheet xmlns="${NS_MAIN}">`
  + `<fonts count="2"><font>${FONT}</font><font><b/>${FONT}</font></fonts>`
  + '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
  + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
  + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
  + '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
  + '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>'
  + '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
  + '</styleSheet>')

const APP = rootPart('<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
  + `<Application>Velmor (${PRODUCT_SITE})</Application></Properties>`)

function coreProperties(now: Date): Uint8Array {
  const stamp = now.toISOString().replace(/\.\d+Z$/, 'Z')
  return rootPart('<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"'
    + ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"'
    + ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    + '<dc:creator>Velmor</dc:creator>'
    + `<dcterms:created xsi:type="dcterms:W3CDTF">${stamp}</dcterms:created>`
    + `<dcterms:modified xsi:type="dcterms:W3CDTF">${stamp}</dcterms:modified>`
    + '</cp:coreProperties>')
}

const FROZEN_VIEW = '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>'
  + '<selection pane="bottomLeft" activeCell="A2" sqref="A2"/></sheetView></sheetViews>'
const PLAIN_VIEW = '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'

/**
 * Writes the rows (a value that is not an array counts as one row) as a one-sheet workbook.
 * Throws when the sheet would have more columns or rows than a spreadsheet holds.
 */
export function jsonToXlsx(input: unknown, { flatten = flattenPredicate(), header = true, sheetName = DEFAULT_SHEET_NAME }: XlsxOptions = {}): XlsxResult {
  const rows: readonly unknown[] = Array.isArray(input) ? input : [input]
  const columns = tableColumns(rows, flatten)
  const cols = columns.length
  if (cols > MAX_COLUMNS) throw new Error(`too many columns: ${cols} (Excel max ${MAX_COLUMNS})`)
  const rowLimit = header ? MAX_ROWS - 1 : MAX_ROWS
  if (rows.length > rowLimit) throw new Error(`too many rows: ${rows.length} (Excel max ${MAX_ROWS - 1})`)

  const letters = columns.map((_, i) => columnName(i))
  const widths = new Array<number>(cols).fill(START_WIDTH_CHARS)
  const widen = (i: number, chars: number): void => {
    if (chars > widths[i]) widths[i] = Math.min(MAX_WIDTH_CHARS, chars)
  }
  const strings = new SharedStrings()

  // The rows are written first, as encoded chunks: the part's head needs the widths they give.
  const body: Uint8Array[] = []
  const out = new ChunkWriter((chunk) => body.push(chunk))
  let r = 0
  if (header) {
    r = 1
    const single = cols === 1 && columns[0].path.length === 0
    let cells = ''
    for (let i = 0; i < cols; i++) {
      const text = single ? 'value' : stringifyPath(columns[i].path)
      widen(i, text.length + 2)
      cells += `<c r="${letters[i]}1" t="s" s="1"><v>${strings.add(text)}</v></c>`
    }
    out.write(`<row r="1">${cells}</row>`)
  }
  for (const row of rows) {
    r++
    let cells = ''
    for (let i = 0; i < cols; i++) {
      const value = columns[i].value(row)
      if (value === undefined || value === null) continue
      const ref = letters[i] + r
      if (typeof value === 'number' && Number.isFinite(value)) {
        const text = String(value)
        widen(i, text.length)
        cells += `<c r="${ref}"><v>${text}</v></c>`
      } else if (typeof value === 'boolean') {
        widen(i, 5)
        cells += `<c r="${ref}" t="b"><v>${value ? 1 : 0}</v></c>`
      } else {
        const text = typeof value === 'object' ? JSON.stringify(value) : String(value)
        widen(i, Math.min(MAX_WIDTH_CHARS, text.length))
        cells += `<c r="${ref}" t="s"><v>${strings.add(text)}</v></c>`
      }
    }
    out.write(cells ? `<row r="${r}">${cells}</row>` : `<row r="${r}"/>`)
  }
  out.flush()

  const last = columnName(Math.max(0, cols - 1))
  const range = cols > 0 ? `A1:${last}${Math.max(1, r)}` : 'A1'
  const frozen = header && r > 1
  const filtered = header && cols > 0 && r > 1
  const name = cleanSheetName(sheetName)

  const workbook = rootPart(`<workbook xmlns="${NS_MAIN}" xmlns:r="${NS_REL}">`
    + '<bookViews><workbookView/></bookViews>'
    + `<sheets><sheet name="${xmlText(name)}" sheetId="1" r:id="rId1"/></sheets>`
    + (filtered
      ? '<definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">'
        + xmlText(`'${name.replaceAll("'", "''")}'!$A$1:$${last}$${r}`) + '</definedName></definedNames>'
      : '')
    + '</workbook>')

  const sheetHead = rootPart(`<worksheet xmlns="${NS_MAIN}" xmlns:r="${NS_REL}">`
    + `<dimension ref="${range}"/>` + (frozen ? FROZEN_VIEW : PLAIN_VIEW) + '<sheetFormatPr defaultRowHeight="15"/>'
    + (cols > 0 ? '<cols>' + widths.map((w, i) => `<col min="${i + 1}" max="${i + 1}" width="${(w + 1).toFixed(1)}" customWidth="1"/>`).join('') + '</cols>' : '')
    + '<sheetData>')
  const sheetTail = new TextEncoder().encode('</sheetData>' + (filtered ? `<autoFilter ref="${range}"/>` : '') + '</worksheet>')

  const packed: Uint8Array[] = []
  const failures: Error[] = []
  const zip = new Zip((err, chunk) => {
    if (err) failures.push(err)
    else packed.push(chunk)
  })
  const entry = (filename: string, chunks: Iterable<Uint8Array>): void => {
    const file = new ZipDeflate(filename, { level: DEFLATE_LEVEL })
    zip.add(file)
    for (const chunk of chunks) file.push(chunk)
    file.push(new Uint8Array(0), true)
  }
  entry('[Content_Types].xml', [CONTENT_TYPES])
  entry('_rels/.rels', [PACKAGE_RELS])
  entry('docProps/core.xml', [coreProperties(new Date())])
  entry('docProps/app.xml', [APP])
  entry('xl/workbook.xml', [workbook])
  entry('xl/_rels/workbook.xml.rels', [WORKBOOK_RELS])
  entry('xl/styles.xml', [STYLES])
  entry('xl/worksheets/sheet1.xml', drain([sheetHead], body, [sheetTail]))
  entry('xl/sharedStrings.xml', sharedStringsPart(strings))
  zip.end()
  if (failures.length > 0) throw failures[0]
  return { data: concat(packed), rows: rows.length, cols }
}

/** The chunks of the lists in order, each let go once it has been handed on. */
function* drain(...lists: Uint8Array[][]): Generator<Uint8Array> {
  for (const list of lists) {
    for (let i = 0; i < list.length; i++) {
      const chunk = list[i]
      list[i] = EMPTY
      yield chunk
    }
  }
}
const EMPTY = new Uint8Array(0)

function* sharedStringsPart(strings: SharedStrings): Generator<Uint8Array> {
  const chunks: Uint8Array[] = []
  const out = new ChunkWriter((chunk) => chunks.push(chunk))
  out.write(XML_HEAD + `<sst xmlns="${NS_MAIN}" count="${strings.count}" uniqueCount="${strings.index.size}">`)
  for (const text of strings.index.keys()) {
    out.write(`<si><t xml:space="preserve">${cellText(text)}</t></si>`)
    if (chunks.length > 0) yield* drain(chunks.splice(0))
  }
  out.write('</sst>')
  out.flush()
  yield* drain(chunks)
}

function concat(chunks: readonly Uint8Array[]): Uint8Array {
  let size = 0
  for (const c of chunks) size += c.length
  const out = new Uint8Array(size)
  let at = 0
  for (const c of chunks) {
    out.set(c, at)
    at += c.length
  }
  return out
}
