/** File names offered for saving and names taken from addresses. */

/** The name a document gets when nothing better is known. */
export const DEFAULT_DOCUMENT_NAME = 'document.json'

const HAS_EXTENSION = /\.[A-Za-z0-9]{1,8}$/

/** The name unchanged when it ends in a dot and 1 to 8 ASCII letters or digits, else with ".json". */
export function withJsonExtension(name: string): string {
  return HAS_EXTENSION.test(name) ? name : name + '.json'
}

// Separators, control characters (NUL included) and the characters Windows refuses in a name.
// eslint-disable-next-line no-control-regex
const UNSAFE_CHARS = /[/\\\u0000-\u001f\u007f-\u009f<>:"|?*]/g

/**
 * Reduces a name from outside (an address, a header) to one file-name component: separators,
 * control characters and characters Windows does not allow become "_", runs of dots become one
 * dot, and a name left empty or only dots and blanks becomes "document.json".
 */
export function safeFileName(name: string): string {
  const safe = name.replace(UNSAFE_CHARS, '_').replace(/\.{2,}/g, '.').trim()
  return /^[.\s]*$/.test(safe) ? DEFAULT_DOCUMENT_NAME : safe
}

/**
 * The document name for an address: the last non-empty piece of its path (query and fragment
 * left out), percent-decoded, as a safe file name. "document.json" when the address is not
 * absolute, its path has no piece, or the piece does not decode.
 */
export function nameFromAddress(address: string): string {
  let url: URL
  try {
    url = new URL(address)
  } catch {
    return DEFAULT_DOCUMENT_NAME
  }
  const pieces = url.pathname.split('/').filter((p) => p !== '')
  if (pieces.length === 0) return DEFAULT_DOCUMENT_NAME
  try {
    return safeFileName(decodeURIComponent(pieces[pieces.length - 1]))
  } catch {
    return DEFAULT_DOCUMENT_NAME
  }
}

const JSON_ENDING = /\.json$/i
const CSV_SOURCE_ENDING = /\.(?:csv|tsv|txt)$/i

/** The document name of imported CSV: the file's name ("data.csv" when none) without its .csv,
 * .tsv or .txt, with ".json" unless it already ends so. */
export function csvImportName(fileName?: string | null): string {
  const base = (fileName || 'data.csv').replace(CSV_SOURCE_ENDING, '')
  return JSON_ENDING.test(base) ? base : base + '.json'
}

/** The file name an export proposes: the document's name ("data.json" when none) without its
 * ".json", with the export's extension. */
export function exportName(documentName: string | null | undefined, extension: '.csv' | '.xlsx'): string {
  return (documentName || 'data.json').replace(JSON_ENDING, '') + extension
}

/** The file name an XLSX export saves under: the name given ("data.xlsx" when blank), with
 * ".xlsx" unless it already ends so. */
export function xlsxFileName(name: string): string {
  const trimmed = name.trim() || 'data.xlsx'
  return /\.xlsx$/i.test(trimmed) ? trimmed : trimmed + '.xlsx'
}
