/** The record count of the CSV import dialog: what the current text and options give. */
import { errorText } from '../kit/util'
import { parseCsv, type CsvParseOptions } from './csv-import'

export type CountResult =
  | { kind: 'blank' }
  | { kind: 'rows'; n: number }
  | { kind: 'error'; message: string }

/** Blank text counts nothing; otherwise the number of records a full parse gives, or its error. */
export function countRecords(text: string, options: CsvParseOptions): CountResult {
  if (text.trim() === '') return { kind: 'blank' }
  try {
    return { kind: 'rows', n: parseCsv(text, options).length }
  } catch (err) {
    return { kind: 'error', message: errorText(err) }
  }
}

export interface CountRequest {
  id: number
  /** The text as UTF-8, handed over (transferred) rather than copied: cloning a long string
   * into a worker costs the page far more than encoding it. */
  bytes: Uint8Array
  options: CsvParseOptions
}

export interface CountAnswer {
  id: number
  result: CountResult
}
