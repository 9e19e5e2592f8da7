/** Opening documents in tabs: the stored workspace at the start, files by the reuse rules, and
 * documents that have no file. */
import type { FileBatch, FileDoc, LegacyDoc } from '../base/context'
import type { Panel } from '../panels/panel'
import { report } from '../kit/toast'
import { samePath } from './names'
import type { ColumnModel } from './column-model'
import type { Lifecycle } from './lifecycle'
import type { Persistence } from './persistence'
import type { Strip } from './strip'
import type { Column } from './types'
import { deferUntilRestored, type WorkspaceView } from './workspace'

/** What opening needs of the rest of the workspace. */
export interface OpeningHost extends WorkspaceView {
  columns: Pick<ColumnModel<Column>, 'addColumn'>
  life: Pick<Lifecycle, 'createTab' | 'activate' | 'pristineNow' | 'updateTitles'>
  store: Pick<Persistence, 'persist' | 'restore'>
  strip(): Strip
}

export interface Opening {
  /** Rebuilds the stored workspace (or the legacy documents); then makes what was asked for
   * meanwhile. Answers the number of tabs made. */
  restore(opts: { legacy: LegacyDoc[] }): Promise<number>
  /** Ends the start-up: the tabs shown now get their editors, and every tab from now on as it is shown. */
  mountShown(): void
  openBatch(): FileBatch
  openFiles(docs: readonly FileDoc[]): Panel[]
  openFile(doc: FileDoc): Panel
  /** A document with no file of its own, in the current tab when that is pristine; the result is dirty. */
  openDoc(doc: { text: string; name?: string; mode?: string }): Panel | undefined
}

export function createOpening(host: OpeningHost): Opening {
  const { ctx, state, cols, panel, colOf, order, strip } = host
  const { addColumn } = host.columns
  const { createTab, activate, pristineNow, updateTitles } = host.life
  const { persist } = host.store

  async function restore(opts: { legacy: LegacyDoc[] }): Promise<number> {
    state.restoring = true
    try {
      return await host.store.restore(opts)
    } finally {
      state.restoring = false
      state.restored = true
      for (const make of state.afterRestore.splice(0)) report(make)
    }
  }

  function mountShown(): void {
    state.startingUp = false
    for (const col of cols) {
      const p = col.cur ? panel(col.cur) : undefined
      if (p) ctx.ensureEditor(p)
    }
  }

  /** Opens files' texts by the rules of `openFile`, as if one after another, as they come: each
   * new tab goes right after the tab the one before it showed, and the last document ends up
   * shown. The strips, the titles and the arrangement are brought up to date once, at `end`. */
  function openBatch(): FileBatch {
    const opened: Panel[] = []
    let shown = state.current
    let focusIt = false
    return {
      add({ text, name, path, tooDeep }) {
        const open = path ? order().map(panel).find((p) => p && samePath(p.path, path)) : undefined
        const cur = shown ? panel(shown) : undefined
        let p: Panel
        if (open) p = open
        else if (cur && pristineNow(cur)) {
          ctx.setText(cur, text, { name, path, mode: 'tree', tooDeep })
          cur.dirty = false
          persist(cur, text)
          p = cur
        } else {
          const col = (shown ? colOf(shown) : undefined) ?? state.focused ?? cols[0] ?? addColumn()
          p = createTab({ text, name, path, mode: 'tree', activate: false, col, after: shown ?? col.cur ?? undefined, quiet: true, tooDeep })
        }
        // A document that was open already takes the focus, as activating its tab does.
        focusIt = p === open
        opened.push(p)
        shown = p.side
        return p
      },
      end() {
        if (!opened.length) return opened
        strip().renderTabs()
        activate(shown!, { focus: focusIt })
        return opened
      },
    }
  }

  function openFiles(docs: readonly FileDoc[]): Panel[] {
    const batch = openBatch()
    for (const doc of docs) batch.add(doc)
    return batch.end()
  }

  function openFile(doc: FileDoc): Panel {
    return openFiles([doc])[0]
  }

  function openDoc({ text, name, mode = 'tree' }: { text: string; name?: string; mode?: string }): Panel | undefined {
    if (deferUntilRestored(state, () => void openDoc({ text, name, mode }))) return undefined
    const cur = state.current ? panel(state.current) : undefined
    if (cur && pristineNow(cur)) {
      ctx.setText(cur, text, { name, mode })
      cur.dirty = true
      persist(cur, text)
      strip().refreshTab(cur.side)
      updateTitles()
      return cur
    }
    return createTab({ text, name, mode, dirty: true })
  }

  return { restore, mountShown, openBatch, openFiles, openFile, openDoc }
}
