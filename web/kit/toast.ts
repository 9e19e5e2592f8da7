/** Toasts: short messages stacked at the bottom of the window. */
import { h } from './dom'
import { icons } from './icons'
import { errorText } from './util'
import { t, getLang, toastText } from '../i18n/i18n'

export type ToastType = 'info' | 'ok' | 'warn' | 'error'
export interface ToastOptions {
  type?: ToastType
  timeout?: number
  action?: { text: string; onClick: () => void } | null
}

export const TOAST_TIMEOUT_MS = 4000

/** Shows a toast and answers its element. A timeout of 0 keeps it until it is closed. */
export function toast(message: unknown, { type = 'info', timeout = TOAST_TIMEOUT_MS, action }: ToastOptions = {}): HTMLElement {
  let text = message
  // Only an error's message carries the engine's English; other toasts may name a file in any words.
  if (getLang() === 'ru' && type === 'error' && typeof text === 'string') text = toastText.translate(text)
  const el = h('div', { class: `toast toast-${type}`, role: type === 'error' ? 'alert' : 'status' },
    h('span', null, String(text)))
  if (action) {
    el.append(h('button', {
      class: 'pill', type: 'button',
      onclick: () => {
        action.onClick()
        el.remove()
      },
    }, action.text))
  }
  el.append(h('button', {
    class: 'toast-x', type: 'button', 'aria-label': t('dlg.close'), html: icons.close,
    onclick: () => el.remove(),
  }))
  document.getElementById('toasts')?.append(el)
  if (timeout !== 0) setTimeout(() => el.remove(), timeout)
  return el
}

/** Runs a person's action and makes its failure heard: a throw or a rejected promise becomes an
 * error toast, so that nothing the user asked for fails without a word. */
export function report(action: () => unknown): void {
  const fail = (err: unknown) => {
    toast(errorText(err), { type: 'error' })
  }
  try {
    const result = action()
    if (result instanceof Promise) result.catch(fail)
  } catch (err) {
    fail(err)
  }
}
