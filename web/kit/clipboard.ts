/** Copying text to the clipboard, with the copy command as the fallback. */
import { h } from './dom'
import { toast } from './toast'
import { t } from '../i18n/i18n'

export async function copyText(text: string, message: string = t('toast.copied')): Promise<void> {
  try {
    await navigator.clipboard.writeText(text)
    toast(message)
    return
  } catch {
    /* the clipboard refused: fall back to the copy command */
  }
  const area = h('textarea', { style: 'position:fixed;opacity:0;left:0;top:0' })
  area.value = text
  document.body.append(area)
  try {
    area.select()
    // The command answers false when the page may not copy: nothing reached the clipboard.
    if (!document.execCommand('copy')) throw new Error('copy refused')
    toast(message)
  } catch {
    toast(t('toast.copyFail'), { type: 'error' })
  } finally {
    area.remove()
  }
}
