/** What a file's path or name says: the name it is shown by, its folder, whether it is CSV. Shared
 * by the host's files and the page's own. */

/** The host names a byte of a file name that is no character by one of these (the path keeps them,
 * so it names the same file again); a name shows each as U+FFFD. */
const BYTE_ESCAPES = /[\uEF80-\uEFFF]/g

/** The text after the last "/" or "\\", as it is shown. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).replace(BYTE_ESCAPES, '\uFFFD')
}

/** The text up to and including the last "/" or "\\", or "". */
export function folderOf(path: string): string {
  return path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
}

/** True for CSV or TSV data: by the file name's ending or by the media type (parameters allowed). */
export function isCsvName(name: string | null | undefined, mediaType?: string | null): boolean {
  if (/\.(?:csv|tsv)$/i.test(name ?? '')) return true
  const type = (mediaType ?? '').toLowerCase()
  return type.includes('text/csv') || type.includes('text/tab-separated-values')
}
