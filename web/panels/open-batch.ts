/** Opening several files at once, as one batch: the host's start-up, chooser and dropped files,
 * and the page's own chooser and drops. DOM-free: the reads and the tabs come in. */
import type { FileBatch } from '../base/context'
import { pacer } from '../kit/util'

/** How many files of a batch are read ahead of the one being opened. */
export const READ_AHEAD_FILES = 4
/** The "Loaded" toast of a batch names this many files, then says how many more. */
export const LOADED_TOAST_MAX_NAMES = 5
/** A batch of files gives the page a turn to draw at least this often. */
export const BATCH_SLICE_MS = 50

/** What a file holds: a document's text (and, when its reader found out, whether it nests too
 * deep for the tree), or the bytes of a CSV/TSV file for the import dialog. */
export type SourceContent = { text: string; tooDeep?: boolean } | { csv: Uint8Array }

/** One file to open. */
export interface OpenSource {
  name: string
  path?: string
  read(): Promise<SourceContent>
}

export interface BatchSink {
  openBatch(): FileBatch
  /** Opens the import dialog for a CSV or TSV file's bytes. */
  importCsv(bytes: Uint8Array, name: string): void
  /** Says that the documents of a batch are open (their names, in order). */
  loaded(names: string[]): void
  /** Reports a file that could not be read or opened; the others go on. */
  fail(err: unknown): void
}

/** The "Loaded" toast's text for the files opened together, in their order. */
export function loadedText(names: readonly string[], t: (key: string, values?: Record<string, string | number>) => string): string {
  const named = names.slice(0, LOADED_TOAST_MAX_NAMES).join(', ')
  const more = names.length - LOADED_TOAST_MAX_NAMES
  return t('toast.loaded', { name: more > 0 ? named + t('toast.loadedMore', { n: more }) : named })
}

/**
 * Opens the files in their order. A few reads are under way while the page opens the one before;
 * they may answer in any order. Documents open as they arrive, into one batch of tabs (only the
 * last one shown gets its editor), and the page draws between them now and then, so a batch of
 * many files never holds it for the whole batch. A CSV file ends the batch before it: its import
 * dialog comes after the documents named before it.
 */
export async function openSources(sources: readonly OpenSource[], sink: BatchSink): Promise<void> {
  const reads: Promise<SourceContent>[] = []
  const readUpTo = (n: number) => {
    while (reads.length < Math.min(n, sources.length)) {
      const source = sources[reads.length]
      let read: Promise<SourceContent>
      try {
        read = source.read()
      } catch (err) {
        read = Promise.reject(err)
      }
      read.catch(() => {})
      reads.push(read)
    }
  }
  const pause = pacer(BATCH_SLICE_MS)
  let batch: FileBatch | null = null
  let names: string[] = []
  const endBatch = () => {
    if (!batch) return
    const done = batch
    const opened = names
    batch = null
    names = []
    try {
      if (done.end().length) sink.loaded(opened)
    } catch (err) {
      sink.fail(err)
    }
  }
  for (let i = 0; i < sources.length; i++) {
    readUpTo(i + 1 + READ_AHEAD_FILES)
    const { name, path } = sources[i]
    try {
      const read = await reads[i]
      if ('csv' in read) {
        endBatch()
        sink.importCsv(read.csv, name)
      } else {
        batch ??= sink.openBatch()
        batch.add({ text: read.text, tooDeep: read.tooDeep, name, path })
        names.push(name)
      }
    } catch (err) {
      sink.fail(err)
    }
    // No turn after the last one: the batch's end shows its document at once, and a frame drawn
    // before would let the work that waits for that document's frame (its record's copy into the
    // store) start before it is drawn.
    if (i < sources.length - 1) await pause()
  }
  endBatch()
}
