/** Writing rows as CSV text and encoding that text for a file. */
import { json2csv, stringifyPath } from 'csv42'
import { tableColumns, type FlattenTest, type TableColumn } from './paths'

export const CSV_EOL = '\r\n'
/** The export dialog's preview shows this many lines of the table. */
export const PREVIEW_LINES = 30
/** Above this many columns the export dialog suggests turning flattening off. */
export const MANY_COLUMNS = 50

export type CsvEncoding = 'utf8bom' | 'utf8' | 'cp1251'
export const CSV_ENCODINGS: readonly CsvEncoding[] = ['utf8bom', 'utf8', 'cp1251']

export interface CsvWriteOptions {
  header: boolean
  delimiter: string
  flatten: FlattenTest
}

// Characters that have a meaning inside a bracket class of a regular expression.
const CLASS_SPECIAL = /[\\\]^-]/g

/**
 * The writer of one field: text is quoted, inner quotes doubled, when it holds the delimiter, a
 * double quote, CR or LF, or is empty; numbers and booleans as their text; null and missing
 * values as empty fields; anything else as its JSON text.
 */
export function csvFieldFormatter(delimiter: string): (value: unknown) => string {
  const needsQuotes = new RegExp('[' + delimiter.replace(CLASS_SPECIAL, '\\$&') + '"\r\n]')
  const format = (value: unknown): string => {
    if (typeof value === 'string') {
      return value.length === 0 || needsQuotes.test(value) ? '"' + value.replaceAll('"', '""') + '"' : value
    }
    if (typeof value === 'number' || typeof value === 'boolean') return String(value)
    if (value === undefined || value === null) return ''
    return format(JSON.stringify(value))
  }
  return format
}

/** True for a delimiter that a reader could not tell apart from the quoting or the line ends. */
export function isUnusableDelimiter(delimiter: string): boolean {
  return /["\r\n]/.test(delimiter)
}

/** The CSV text of the rows: one line per row (and the header line), each ending in CR LF.
 * Throws for a delimiter that `isUnusableDelimiter` refuses. */
export function rowsToCsv(rows: readonly unknown[], { header, delimiter, flatten }: CsvWriteOptions,
  columns: readonly TableColumn[] = tableColumns(rows, flatten)): string {
  if (isUnusableDelimiter(delimiter)) throw new Error('a double quote, CR or LF cannot be the delimiter: ' + JSON.stringify(delimiter))
  const fields = columns.map(({ path, value }) => ({ name: stringifyPath(path), getValue: value }))
  return json2csv(rows as unknown[], { header, delimiter, eol: CSV_EOL, fields, formatValue: csvFieldFormatter(delimiter) })
}

/** The first `count` lines of CSV text, joined with line feeds. */
export function previewOf(csv: string, count = PREVIEW_LINES): string {
  const lines: string[] = []
  let at = 0
  while (lines.length < count && at < csv.length) {
    const end = csv.indexOf(CSV_EOL, at)
    if (end < 0) {
      lines.push(csv.slice(at))
      break
    }
    lines.push(csv.slice(at, end))
    at = end + CSV_EOL.length
  }
  return lines.join('\n')
}

const UNMAPPABLE = 0x3f // "?"
// For every BMP character, its windows-1251 byte; 0 where it has none. Built on first use.
let table1251: Uint8Array | null = null

function windows1251Table(): Uint8Array {
  const table = new Uint8Array(0x10000)
  for (let i = 0; i < 0x80; i++) table[i] = i
  const chars = new TextDecoder('windows-1251').decode(Uint8Array.from({ length: 128 }, (_, i) => 128 + i))
  for (let i = 0; i < 128; i++) table[chars.charCodeAt(i)] = 128 + i
  return table
}

/** Windows-1251 bytes of the text, one per character: ASCII as itself, the characters of the
 * web's windows-1251 table as their byte, everything else (a character beyond the BMP included)
 * as one "?". */
export function encodeWindows1251(text: string): Uint8Array {
  const table = (table1251 ??= windows1251Table())
  const out = new Uint8Array(text.length)
  let n = 0
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i)
    if (code >= 0xd800 && code <= 0xdbff) {
      const next = text.charCodeAt(i + 1)
      if (next >= 0xdc00 && next <= 0xdfff) i++
      out[n++] = UNMAPPABLE
      continue
    }
    out[n++] = table[code] || (code === 0 ? 0 : UNMAPPABLE)
  }
  return out.subarray(0, n)
}

/** The file's bytes and media type for an encoding choice. */
export function encodeCsv(csv: string, encoding: CsvEncoding | string): { bytes: Uint8Array; type: string } {
  if (encoding === 'cp1251') return { bytes: encodeWindows1251(csv), type: 'text/csv;charset=windows-1251' }
  return { bytes: new TextEncoder().encode(encoding === 'utf8' ? csv : '\ufeff' + csv), type: 'text/csv;charset=utf-8' }
}
