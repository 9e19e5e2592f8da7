/** The page's one modal dialog. */
import { h, type Child } from './dom'
import { icons } from './icons'
import { t } from '../i18n/i18n'

export interface ModalButton {
  text: string
  primary?: boolean
  /** Awaited; answering exactly false keeps the dialog open. */
  onClick?: () => unknown
}

export interface ModalOptions {
  title: string | Node
  body?: Child
  buttons?: ModalButton[]
  wide?: boolean
  onClose?: (() => void) | null
  /** The label of the trailing button that closes the dialog (Cancel after given buttons). */
  cancelText?: string
}

export interface ModalHandle {
  close: () => void
  dlg: HTMLDialogElement
}

// Each opening gets a new generation: a replaced dialog's late answers and its close handler
// must never act on the dialog that took its place.
let generation = 0
let pendingOnClose: (() => void) | null = null

function dialogElement(): HTMLDialogElement {
  return document.getElementById('modal') as HTMLDialogElement
}

/** True while the modal dialog is shown. */
export function isModalOpen(): boolean {
  return Boolean(dialogElement()?.open)
}

// Everything outside a modal dialog is inert, even what is painted above it, so the toasts move
// into the dialog while it is open and back to the page when it closes; their buttons stay usable.
function adoptToasts(dlg: HTMLDialogElement): void {
  const toasts = document.getElementById('toasts')
  if (toasts && toasts.parentElement !== dlg) dlg.append(toasts)
}

function releaseToasts(dlg: HTMLDialogElement): void {
  const toasts = document.getElementById('toasts')
  if (toasts && toasts.parentElement === dlg) document.body.append(toasts)
}

const returnsToasts = new WeakSet<HTMLDialogElement>()

function returnToastsOnClose(dlg: HTMLDialogElement): void {
  if (returnsToasts.has(dlg)) return
  returnsToasts.add(dlg)
  dlg.addEventListener('close', () => releaseToasts(dlg))
}

function settle(): void {
  const fn = pendingOnClose
  pendingOnClose = null
  fn?.()
}

/** Settles when the modal dialog is not shown: at once, or once it has closed and no dialog took
 * its place on the next turn (a button's follow-up dialog opens on that turn). */
export async function modalClosed(): Promise<void> {
  while (isModalOpen()) {
    await new Promise<void>((resolve) => dialogElement().addEventListener('close', () => resolve(), { once: true }))
    await new Promise((resolve) => setTimeout(resolve, 0))
  }
}

/** Opens the modal dialog, replacing whatever it showed before. */
export function openModal({ title, body, buttons = [], wide = false, onClose, cancelText }: ModalOptions): ModalHandle {
  const dlg = dialogElement()
  const mine = ++generation
  // The dialog it replaces is settled now, as if it had been closed: a question answers "cancel".
  settle()
  pendingOnClose = onClose ?? null
  dlg.className = wide ? 'modal wide' : 'modal'
  releaseToasts(dlg)
  dlg.replaceChildren()
  dlg.onclose = () => {
    if (mine === generation) settle()
  }

  const close = () => {
    if (mine === generation && dlg.open) dlg.close()
  }
  let primaryBtn: HTMLButtonElement | null = null
  const footer = h('div', { class: 'modal-footer' })
  for (const b of buttons) {
    const btn = h('button', { type: 'button', class: b.primary ? 'btn primary' : 'btn' }, b.text)
    btn.addEventListener('click', async () => {
      let answer: unknown
      try {
        answer = b.onClick ? await b.onClick() : undefined
      } catch (err) {
        console.error(err)
        return
      }
      if (answer !== false) close()
    })
    if (b.primary && !primaryBtn) primaryBtn = btn
    footer.append(btn)
  }
  footer.append(h('button', { type: 'button', class: 'btn', onclick: close }, cancelText ?? (buttons.length ? t('dlg.cancel') : t('dlg.close'))))

  dlg.append(
    h('div', { class: 'modal-head' },
      h('h2', null, title),
      h('button', { type: 'button', class: 'icon-btn', 'aria-label': t('dlg.close'), html: icons.close, onclick: close })),
    h('div', { class: 'modal-body' }, body),
    footer,
  )
  returnToastsOnClose(dlg)
  if (!dlg.open) dlg.showModal()
  adoptToasts(dlg)
  primaryBtn?.focus()
  return { close, dlg }
}
