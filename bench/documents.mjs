// The documents the interface benchmarks open: arrays of small records, written to a file a chunk
// at a time so that a 100 MB document never sits in Node's heap as one string.
import { createWriteStream } from 'node:fs'
import { once } from 'node:events'

export const MIB = 1024 * 1024
/** "auto" keeps the lossless parser up to this many characters. */
export const LOSSLESS_MAX_CHARS = 10_485_760

/** The i-th record of the benchmarks' documents (ASCII: its characters are its bytes). */
export function recordText(i) {
  return `{"id":${i},"x":${(i * 1.618).toFixed(6)},"y":${-i * 31},"z":[${i % 97},${i % 89},${i % 83}],"ok":${i % 2 === 0}}`
}

/** Writes an array of records of at most `chars` characters (it may fall short by one record). */
export async function writeDocument(path, chars) {
  const out = createWriteStream(path)
  let size = 2
  let chunk = '['
  for (let i = 0; ; i++) {
    const item = (i ? ',' : '') + recordText(i)
    if (size + item.length > chars) break
    chunk += item
    size += item.length
    if (chunk.length > 1 << 20) {
      if (!out.write(chunk)) await once(out, 'drain')
      chunk = ''
    }
  }
  out.write(chunk + ']')
  out.end()
  await once(out, 'finish')
}
