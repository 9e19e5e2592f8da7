/** Tab names and paths: untitled names, copy names, path identity, pristine tabs. DOM-free. */

/** A dot and 1 to 6 ASCII letters or digits at the very end. */
const EXTENSION = /\.[A-Za-z0-9]{1,6}$/
const DRIVE_PATH = /^[A-Za-z]:\\/

/** The label of a tab: its name, or "document.json" when it has none. */
export function labelOf(name: string | undefined | null): string {
  return name ? name : 'document.json'
}

/** base + " (" + suffix + ")" + extension. */
export function suffixName(name: string, suffix: string): string {
  const m = EXTENSION.exec(name)
  const ext = m ? m[0] : ''
  return name.slice(0, name.length - ext.length) + ' (' + suffix + ')' + ext
}

/** The smallest untitled name from 1 upward that no open tab carries as its label. */
export function untitledName(labels: Iterable<string>, format: (n: number) => string): string {
  const taken = new Set(labels)
  for (let n = 1; ; n++) {
    const name = format(n)
    if (!taken.has(name)) return name
  }
}

/** Whether a new path names the open tab's file. A Windows drive path of the open tab is
 * compared without letter case; any other path exactly. */
export function samePath(open: string | null | undefined, next: string | null | undefined): boolean {
  if (!open || !next) return false
  if (DRIVE_PATH.test(open)) return open.toLowerCase() === next.toLowerCase()
  return open === next
}

/** A tab that holds nothing worth keeping: no path, clean, and only white space. */
export function isPristine(p: { path?: string | null; dirty: boolean; lastText?: string }): boolean {
  return !p.path && !p.dirty && (p.lastText ?? '').trim() === ''
}
