/** Reading CSV/TSV text into records: the encoding of the bytes, the delimiter, value typing and
 * the conversion itself (csv42's parser, with records built from own properties only). */
import { csv2json, parsePath, type JsonField, type Path } from 'csv42'
import { isSafeNumber } from 'lossless-json'
import { decodeText } from './decode'
import { setOwn } from '../json/plain-json'

/** The encodings the import dialog offers, with their labels (not translated). */
export const CSV_IMPORT_ENCODINGS = [
  { value: 'utf-8', label: 'UTF-8' },
  { value: 'windows-1251', label: 'Windows-1251' },
  { value: 'utf-16le', label: 'UTF-16 LE' },
] as const
export type CsvImportEncoding = (typeof CSV_IMPORT_ENCODINGS)[number]['value']

/** The delimiters that detection chooses from, in the order that wins a tie. */
export const SNIFF_CANDIDATES = [',', ';', '\t', '|'] as const

/**
 * The encoding of CSV bytes and their text in it: a UTF-16 LE or UTF-8 byte-order mark decides
 * first; otherwise UTF-8 when the bytes are valid UTF-8, else Windows-1251.
 */
export function detectCsvEncoding(bytes: Uint8Array): { encoding: CsvImportEncoding; text: string } {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { encoding: 'utf-16le', text: decodeText(bytes, 'utf-16le') }
  try {
    return { encoding: 'utf-8', text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) }
  } catch {
    return { encoding: 'windows-1251', text: decodeText(bytes, 'windows-1251') }
  }
}

/** The delimiter of the first line (ended by LF, CR LF or CR): the candidate found most often
 * outside double quotes; a tie goes to the earlier candidate, and a line without any gives ",". */
export function sniffDelimiter(text: string): string {
  const end = /[\r\n]/.exec(text)?.index ?? text.length
  const counts = new Map<string, number>(SNIFF_CANDIDATES.map((c) => [c, 0]))
  let quoted = false
  for (let i = 0; i < end; i++) {
    const ch = text[i]
    if (ch === '"') quoted = !quoted
    else if (!quoted && counts.has(ch)) counts.set(ch, counts.get(ch)! + 1)
  }
  let best: string = ','
  let bestCount = 0
  for (const c of SNIFF_CANDIDATES) {
    if (counts.get(c)! > bestCount) {
      best = c
      bestCount = counts.get(c)!
    }
  }
  return best
}

const JSON_NUMBER = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/
// A number text this short without an exponent always survives the trip through a double.
const SURELY_SAFE_CHARS = 15

/** The typed value of one field: quoted fields stay text; unquoted, the empty field is null, a
 * JSON number that a double keeps exactly is a number, true, false and null are themselves, and
 * anything else stays text. */
export function parseCsvValue(text: string, quoted: boolean): unknown {
  if (quoted) return text
  if (text.length === 0) return null
  const c = text.charCodeAt(0)
  if (c === 0x2d || (c >= 0x30 && c <= 0x39)) {
    if (!JSON_NUMBER.test(text)) return text
    const plain = text.length <= SURELY_SAFE_CHARS && !/[eE]/.test(text)
    return plain || isSafeNumber(text) ? Number(text) : text
  }
  if (text === 'true') return true
  if (text === 'false') return false
  if (text === 'null') return null
  return text
}

const keepText = (text: string): string => text

export interface CsvParseOptions {
  header: boolean
  /** One character. */
  delimiter: string
  nested: boolean
  types: boolean
}

/** csv42's naming: a repeated name gets "_" and a counter from 1. */
function uniqueNames(names: readonly string[]): string[] {
  const seen = new Set<string>()
  return names.map((name) => {
    let unique = name
    for (let i = 1; seen.has(unique); i++) unique = name + '_' + i
    seen.add(unique)
    return unique
  })
}

type Container = Record<string | number, unknown>

/** Sets the value at the path, creating objects (or arrays before an index) on the way; every
 * step is an own member, so a name such as "__proto__.x" or "constructor.prototype.x" builds
 * ordinary keys. A step that holds a value other than an object fails as assigning to it would. */
function setAtPath(record: Container, path: Path, value: unknown): void {
  let node: Container = record
  for (let i = 0; i < path.length - 1; i++) {
    const step = path[i]
    let next = Object.hasOwn(node, step) ? node[step] : undefined
    if (next === undefined) {
      next = typeof path[i + 1] === 'number' ? [] : {}
      setOwn(node as Record<string, unknown>, String(step), next)
    }
    if (typeof next !== 'object' || next === null) {
      throw new TypeError(`Cannot create property '${String(path[i + 1])}' on ${next === null ? 'null' : typeof next} '${String(next)}'`)
    }
    node = next as Container
  }
  setOwn(node as Record<string, unknown>, String(path[path.length - 1]), value)
}

/** The fields of the header names: unique names first, then each name's path (which fails for a
 * name that is not a valid path, whatever `nested` says). */
function fieldsOf(names: string[], nested: boolean): JsonField[] {
  return uniqueNames(names).map((name, index): JsonField => {
    const path = parsePath(name)
    if (path.length === 0 || !nested) return { index, setValue: (record, value) => setOwn(record, name, value) }
    if (path.length === 1) {
      const key = String(path[0])
      return { index, setValue: (record, value) => setOwn(record, key, value) }
    }
    return { index, setValue: (record, value) => setAtPath(record as Container, path, value) }
  })
}

const QUOTE = 0x22
const LF = 0x0a
const CR = 0x0d
const BARE_CR = /\r(?!\n)/

/**
 * The text as csv42 needs it to read every line and every field. csv42 ends lines only at LF and
 * CR LF, and drops the empty last field of a line that ends right after a delimiter. Outside
 * quoted fields (which, as for csv42, open only at the start of a field) a bare CR becomes LF,
 * and a delimiter before a line end or the end of the text is doubled: csv42 then reads the empty
 * field and drops the one that was added. The text is copied only when one of the two occurs.
 */
export function prepareForCsv42(text: string, delimiter: string): string {
  const d = delimiter.charCodeAt(0)
  const trailing = new RegExp(delimiter.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&') + '(?:[\r\n]|$)')
  if (!BARE_CR.test(text) && !trailing.test(text)) return text
  const out: string[] = []
  let from = 0
  let fieldStart = true
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (fieldStart && c === QUOTE) {
      // To the closing quote (a doubled quote stands for one); the loop steps past it.
      for (i++; i < text.length; i++) {
        if (text.charCodeAt(i) !== QUOTE) continue
        if (text.charCodeAt(i + 1) !== QUOTE) break
        i++
      }
      fieldStart = false
      continue
    }
    fieldStart = c === d || c === LF || c === CR
    if (c === d) {
      const next = text.charCodeAt(i + 1)
      if (i + 1 === text.length || next === LF || next === CR) {
        out.push(text.slice(from, i + 1), delimiter)
        from = i + 1
      }
    } else if (c === CR && text.charCodeAt(i + 1) !== LF) {
      out.push(text.slice(from, i), '\n')
      from = i + 1
    }
  }
  out.push(text.slice(from))
  return out.join('')
}

/** The records of CSV text (a leading U+FEFF is ignored), its lines ended by LF, CR LF or CR.
 * Throws the library's message for an unclosed quote or a field name that is not a valid path. */
export function parseCsv(text: string, { header, delimiter, nested, types }: CsvParseOptions): unknown[] {
  const source = prepareForCsv42(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text, delimiter)
  return csv2json(source, {
    header,
    delimiter,
    nested,
    parseValue: types ? parseCsvValue : keepText,
    fields: (names) => fieldsOf(names, nested),
  })
}

/** The delimiter a picker value stands for: "auto" is detected from the text. */
export function resolveDelimiter(choice: string, text: string): string {
  return choice === 'auto' ? sniffDelimiter(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text) : choice
}
