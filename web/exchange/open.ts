/** Opening documents from outside the page: the page's file chooser, dropped files and an
 * address the user gives. */
import { h } from '../kit/dom'
import { openModal } from '../kit/modal'
import { toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { LS } from '../base/storage'
import { feature, optionalFeature } from '../base/features'
import { t } from '../i18n/i18n'
import { activePanel, panels, setText } from '../panels/panel'
import { decodeText, detectEncoding, isCsvName } from './decode'
import { bytesNestDeeperThan, TREE_MAX_DEPTH } from '../json/depth'
import { nameFromAddress } from './names'
import { loadedText, openSources } from '../panels/open-batch'

/** The `LS` key of the address last submitted in the open-from-address dialog. */
export const LAST_URL_KEY = 'lastUrl'
export const URL_FOCUS_DELAY_MS = 50
export const URL_PLACEHOLDER = 'https://example.com/data.json'
export const IMPORT_MODE = 'table'

/** Hands CSV or TSV bytes to the import dialog, which converts them to JSON first. */
function importCsv(target: string, bytes: Uint8Array, name: string): void {
  feature('exchange').csvImportDialog({ target, buffer: bytes, name, mode: IMPORT_MODE })
}

/** The host's native open dialog when the bridge is loaded, else the page's own file chooser. */
export function openFileDialog(_id?: string): Promise<unknown> | void {
  const desktop = optionalFeature('desktop')
  if (desktop) return Promise.resolve(desktop.open())
  const input = document.getElementById('file-input') as HTMLInputElement | null
  if (!input) return
  // Emptied first, so that choosing the same file again still counts as a change.
  input.value = ''
  input.click()
}

/** Opens the files of the page's chooser or of a drop, in their order, as one batch: CSV/TSV to
 * the import dialog, anything else as a document without a file behind it. Never throws: a file
 * that fails becomes a toast and the others go on. */
export function openLocalFiles(files: readonly File[]): Promise<void> {
  return openSources(files.map((file) => ({
    name: file.name,
    read: async () => {
      const bytes = new Uint8Array(await file.arrayBuffer())
      if (isCsvName(file.name, file.type)) return { csv: bytes }
      // UTF-8 bytes tell how deep the text nests faster than the text itself does.
      const tooDeep = detectEncoding(bytes) === 'utf-8' ? bytesNestDeeperThan(bytes, TREE_MAX_DEPTH) : undefined
      return { text: decodeText(bytes), tooDeep }
    },
  })), {
    openBatch: () => feature('tabs').openBatch(),
    importCsv: (bytes, name) => importCsv('new', bytes, name),
    loaded: (names) => toast(loadedText(names, t), { type: 'info' }),
    fail: (err) => toast(errorText(err), { type: 'error' }),
  })
}

/** The "Load into" list: a new tab (selected), or the current tab. */
export function targetSelect(): HTMLSelectElement {
  const select = h('select', { class: 'input' }, h('option', { value: 'new' }, t('tabs.newTarget')))
  const current = optionalFeature('tabs')?.current()
  if (current && Object.hasOwn(panels, current)) {
    const name = activePanel()?.name ?? panels[current].name
    select.append(h('option', { value: current }, t('tabs.current') + ' — ' + name))
  }
  // Always "new" first, also when a caller names a tab: replacing a document must be chosen.
  select.value = 'new'
  return select
}

export interface LoadOptions {
  /** Aborts the request; an aborted load never lands in a tab. */
  signal?: AbortSignal
}

/** Fetches one document (credentials omitted) and opens it into `target`: "new" or a tab id.
 * Rejects with the message the dialog shows. */
export async function loadFromAddress(address: string, target: string, { signal }: LoadOptions = {}): Promise<void> {
  const res = await fetch(address, { credentials: 'omit', mode: 'cors', signal })
  if (!res.ok) throw new Error('HTTP ' + res.status)
  const type = res.headers.get('content-type') ?? ''
  const bytes = new Uint8Array(await res.arrayBuffer())
  // The dialog may have been closed, or the request replaced, while the body was on its way.
  signal?.throwIfAborted()
  const name = nameFromAddress(address)
  if (isCsvName(name, type)) {
    importCsv(target, bytes, name)
    return
  }
  const text = decodeText(bytes)
  // The target is looked up on arrival: a tab closed in the meantime must not swallow the document.
  const panel = target !== 'new' && Object.hasOwn(panels, target) ? panels[target] : undefined
  if (panel) setText(panel, text, { name })
  else feature('tabs').openDoc({ text, name })
  toast(t('toast.loaded', { name }), { type: 'info' })
}

/** The open-from-address dialog. Closing it aborts the request in flight; a second Load replaces
 * the first request, so only the last answer can land. */
export function openUrlDialog(_defaultTarget = 'new'): void {
  const stored = LS.get<unknown>(LAST_URL_KEY, '')
  const input = h('input', { type: 'url', class: 'input', placeholder: URL_PLACEHOLDER })
  input.value = typeof stored === 'string' ? stored : ''
  const select = targetSelect()
  const error = h('p', { class: 'form-error', hidden: true })
  let inflight: AbortController | null = null

  const load = async (): Promise<false | void> => {
    const address = input.value.trim()
    if (!address) return false
    LS.set(LAST_URL_KEY, address)
    inflight?.abort()
    const mine = new AbortController()
    inflight = mine
    error.hidden = true
    try {
      await loadFromAddress(address, select.value, { signal: mine.signal })
    } catch (err) {
      if (mine.signal.aborted) return false
      error.hidden = false
      error.textContent = t('url.error', { msg: errorText(err) })
      return false
    } finally {
      if (inflight === mine) inflight = null
    }
  }

  openModal({
    title: t('url.title'),
    body: h('div', { class: 'form' },
      h('label', null, t('url.label'), input),
      h('label', null, t('dlg.target'), select),
      h('p', { class: 'note' }, t('url.note')),
      error),
    buttons: [{ text: t('dlg.load'), primary: true, onClick: load }],
    onClose: () => inflight?.abort(),
  })
  setTimeout(() => input.focus(), URL_FOCUS_DELAY_MS)
}
