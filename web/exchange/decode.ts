/** Turning the bytes of a file or a response into text, and telling CSV/TSV data from JSON. */
export { isCsvName } from '../base/file-names'

/** The encodings a caller may name; without one the byte-order mark decides. */
export type TextEncodingLabel = 'utf-8' | 'utf-16le' | 'utf-16be' | 'windows-1251'

const LABELS: ReadonlySet<string> = new Set<TextEncodingLabel>(['utf-8', 'utf-16le', 'utf-16be', 'windows-1251'])

/** What a file read or a response body may come as. */
export type Bytes = ArrayBuffer | ArrayBufferView | readonly number[]

function toUint8(bytes: Bytes): Uint8Array {
  if (bytes instanceof Uint8Array) return bytes
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes)
  return Uint8Array.from(bytes as readonly number[])
}

/** The encoding that the byte-order mark at the start names; UTF-8 when there is none. */
export function detectEncoding(bytes: Bytes): TextEncodingLabel {
  const b = toUint8(bytes)
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return 'utf-16le'
  if (b.length >= 2 && b[0] === 0xfe && b[1] === 0xff) return 'utf-16be'
  return 'utf-8'
}

/**
 * Decodes bytes as text with the given encoding, or by their byte-order mark when none is given.
 * Never fails: malformed sequences become U+FFFD. A byte-order mark that matches the encoding is
 * dropped. An encoding this function does not know counts as none given.
 */
export function decodeText(bytes: Bytes, encoding?: TextEncodingLabel | string | null): string {
  const b = toUint8(bytes)
  const label = encoding && LABELS.has(encoding.toLowerCase()) ? encoding.toLowerCase() : detectEncoding(b)
  // The default ignoreBOM: false consumes a leading mark of UTF-8 and UTF-16 and nothing else.
  return new TextDecoder(label, { fatal: false }).decode(b)
}

