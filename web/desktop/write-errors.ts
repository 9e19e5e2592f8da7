/** The texts of a file that the host could not write. */
import { errorText } from '../kit/util'
import type { DesktopContext } from '../panels/context'

/** How the host's file service ends its refusal to write a file the user may not change. */
export const READ_ONLY_WRITE_REASON = ': the file is read-only'

/** What the user reads when the file `name` could not be written: the host's own text, or for a
 * read-only file, in the interface's language, that it stays unsaved and how to save it all the same. */
export function writeErrorText(err: unknown, name: string, t: DesktopContext['t']): string {
  const message = errorText(err)
  return message.endsWith(READ_ONLY_WRITE_REASON) ? t('toast.readOnlyFile', { name }) : message
}

