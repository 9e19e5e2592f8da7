/** Saving documents: the remembered layout, quick save, the save-as dialog and `saveData`, the
 * one way out of the page for documents and exports. */
import { h } from '../kit/dom'
import { openModal } from '../kit/modal'
import { LS } from '../base/storage'
import { toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { layoutSettings, ui, saveUi } from '../base/settings'
import { optionalFeature } from '../base/features'
import { t } from '../i18n/i18n'
import { beginSave, editorParser, getJSON, getText, quotedPanelName, scheduleAutosave, updateNameEl, type Panel } from '../panels/panel'
import { SAVE_KIND_KEY, saveKindOf, serializeContent, type DocumentContent, type SaveKind } from '../json/serialize'
import { withJsonExtension } from './names'
import { whileBusy } from '../panels/busy'
import { withUtf8 } from '../json/relayout'

export type { SaveKind }
export { SAVE_KIND_KEY }
export const SAVE_KINDS: readonly SaveKind[] = ['formatted', 'smart', 'compact']
export const DEFAULT_FILE_NAME = 'document.json'
export const JSON_MEDIA_TYPE = 'application/json'
/** Download addresses stay valid this long after the download has started. */
export const REVOKE_DELAY_MS = 2000
export const NAME_SELECT_DELAY_MS = 50

/** The remembered layout; anything but "smart" and "compact" writes the formatted one. */
export function savedKind(): SaveKind {
  return saveKindOf(LS.get<unknown>(SAVE_KIND_KEY, 'formatted'))
}

/** The document's text in a save layout; the raw text when it does not parse. */
export function serialize(panel: Panel, kind: string = 'formatted'): string {
  let content: DocumentContent
  try {
    content = { json: getJSON(panel) }
  } catch {
    content = { text: getText(panel) ?? '' }
  }
  // The parser as the editor has it: the document it read from a text is laid out from that text.
  return serializeContent(content, kind, editorParser(panel), layoutSettings())
}

/** The file name a document is offered under. */
export function saveNameOf(panel: Panel): string {
  return withJsonExtension(panel.name || DEFAULT_FILE_NAME)
}

function download(data: string | Blob, name: string, mediaType: string): void {
  const blob = data instanceof Blob ? data : new Blob([data], { type: mediaType })
  const url = URL.createObjectURL(blob)
  const link = h('a', { href: url, download: name, hidden: true })
  document.body.append(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS)
}

/**
 * Writes data out under `name`: through the host's save dialog when the bridge is loaded, else
 * as a download. `panel` is given only when the data is that document's own JSON text; a
 * download cannot fail, so such a document counts as saved once it has started.
 */
export function saveData(data: string | Blob, name: string, mediaType = JSON_MEDIA_TYPE, panel?: Panel): true | Promise<boolean> {
  const desktop = optionalFeature('desktop')
  if (desktop) return Promise.resolve(desktop.saveAs(data, name, panel)).then((ok) => ok === true)
  if (panel) {
    // The download holds the text just read: nothing can come between.
    beginSave(panel)()
    optionalFeature('tabs')?.changed(panel)
    scheduleAutosave(panel)
  }
  download(data, name, mediaType)
  return true
}

/** Saves in the remembered layout: in place when the host knows the document's file, else through
 * `saveData`. Answers false when nothing was saved. */
export function quickSave(panel: Panel): Promise<boolean> {
  return whileSaving(panel, async () => {
    const desktop = optionalFeature('desktop')
    if (desktop && panel.path) {
      // The file is written as bytes: those of a text the layout module wrote are not encoded again.
      const { text, utf8 } = withUtf8(() => serialize(panel, savedKind()))
      return (await desktop.save(panel, text, utf8)) === true
    }
    const text = serialize(panel, savedKind())
    return (await saveData(text, saveNameOf(panel), JSON_MEDIA_TYPE, panel)) === true
  })
}

/** A save of a large document shows its panel busy from before the text is written until the
 * save is done or has failed. */
function whileSaving<T>(panel: Panel, save: () => Promise<T>): Promise<T> {
  return Promise.resolve(whileBusy(panel.el, panel.lastText.length, save))
}

/** The save-as dialog: a file name and a layout, remembered for later quick saves. */
export function saveAsDialog(panel: Panel): void {
  const nameInput = h('input', { type: 'text', class: 'input' })
  nameInput.value = saveNameOf(panel)
  const kindSelect = h('select', { class: 'input' },
    SAVE_KINDS.map((kind) => h('option', { value: kind }, t('save.' + kind))))
  kindSelect.value = savedKind()

  const save = async (): Promise<void> => {
    const name = withJsonExtension(nameInput.value.trim() || DEFAULT_FILE_NAME)
    const kind = kindSelect.value
    LS.set(SAVE_KIND_KEY, kind)
    if (!optionalFeature('desktop')) {
      // Outside the host the download is the file: the document takes its name at once.
      panel.name = name
      ui.names[panel.side] = name
      updateNameEl(panel)
      saveUi()
    }
    try {
      await whileSaving(panel, async () => saveData(serialize(panel, kind), name, JSON_MEDIA_TYPE, panel))
    } catch (err) {
      // The dialog closes whether the save worked or not; a failure must still be heard.
      toast(errorText(err), { type: 'error' })
    }
    optionalFeature('tabs')?.changed(panel)
  }

  openModal({
    title: t('save.title') + ' — ' + quotedPanelName(panel.side),
    body: h('div', { class: 'form' },
      h('label', null, t('save.name'), nameInput),
      h('label', null, t('save.format'), kindSelect)),
    buttons: [{ text: t('dlg.saveFile'), primary: true, onClick: save }],
  })
  setTimeout(() => nameInput.select(), NAME_SELECT_DELAY_MS)
}
