/** Writing each panel's document out to the workspace a moment after its last change. */
import { debounce, type Debounced } from '../kit/util'
import { indentStr } from '../base/settings'
import { optionalFeature } from '../base/features'
import { t } from '../i18n/i18n'
import { heldContent, settleEditors, textOf } from './content'
import { updateStatus } from './status'
import { panels } from './registry'
import type { Panel } from '../base/panel-shape'

const AUTOSAVE_DELAY_MS = 700

const autosaves = new Map<string, Debounced<[current?: string]>>()

export function scheduleAutosave(panel: Panel): void {
  let run = autosaves.get(panel.side)
  if (!run) {
    run = debounce((current?: string) => {
      if (panels[panel.side] !== panel) return
      // A clean tab with a file keeps no text in the store (it comes back from its file), so its
      // document is not written out again: for a large one that would cost seconds and its size.
      const text = current ?? (panel.path && !panel.dirty ? panel.lastText : textOf(panel, heldContent(panel), indentStr()))
      panel.lastText = text
      panel.saveOk = optionalFeature('tabs')?.persist(panel, text) ?? true
      updateStatus(panel, { text })
    }, AUTOSAVE_DELAY_MS)
    autosaves.set(panel.side, run)
  }
  panel.st.save.textContent = t('st.saving')
  run()
}

export function flushAutosave(): void {
  // Typing of the last moments and a field still open count too: a flush before leaving, hiding
  // the page or quitting must not lose them.
  settleEditors()
  for (const run of autosaves.values()) run.flush()
}

/** Drops the panel's pending write: it is gone. */
export function cancelAutosave(id: string): void {
  autosaves.get(id)?.cancel()
  autosaves.delete(id)
}
