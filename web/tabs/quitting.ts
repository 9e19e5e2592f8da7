/** Leaving: saving the changed tabs, the quit question, and links that leave the page once the
 * workspace is stored. */
import type { Panel } from '../panels/panel'
import type { Lifecycle } from './lifecycle'
import type { Persistence } from './persistence'
import type { Questions } from './questions'
import type { WorkspaceView } from './workspace'

/** What leaving needs of the rest of the workspace. */
export interface QuittingHost extends WorkspaceView {
  life: Pick<Lifecycle, 'activate'>
  store: Pick<Persistence, 'boundedFlush' | 'keeps' | 'storeProblem'>
  questions: Pick<Questions, 'askQuit' | 'askQuitUnstored'>
}

export interface Quitting {
  /** Saves the tabs in their order, stopping at the first that is not saved; answers whether all were. */
  saveAll(list: Panel[]): Promise<boolean>
  /** The quit question; answers true when the window may close. */
  confirmQuit(): Promise<boolean>
  /** Navigates away once the workspace is stored (or the wait ran out). */
  leave(href: string): Promise<void>
  /** Makes the page's own links that leave it wait for the store. */
  catchLeavingLinks(): void
}

export function createQuitting(host: QuittingHost): Quitting {
  const { ctx, panel, label, order, questions } = host
  const { t, toast } = ctx
  const { activate } = host.life
  const { boundedFlush, keeps, storeProblem } = host.store

  async function saveAll(list: Panel[]): Promise<boolean> {
    let n = 0
    for (const p of list) {
      if (!(await ctx.quickSave(p))) return false
      n++
    }
    if (n) toast(t('tabs.saveAllDone', { n }), { type: 'ok' })
    return true
  }

  function dirtyTabs(): Panel[] {
    return order().map(panel).filter((p): p is Panel => Boolean(p?.dirty))
  }

  async function confirmQuit(): Promise<boolean> {
    // The flush also counts typing that the editor has not reported yet, and a field still open,
    // as a change.
    ctx.flushAutosave()
    const dirty = dirtyTabs()
    if (!dirty.length) {
      await boundedFlush()
      return true
    }
    const quoted = (list: Panel[]) => list.map((p) => '«' + label(p) + '»').join(', ')
    const names = quoted(dirty)
    // Changes the store cannot keep (too large, or nothing is kept this run) are named as lost.
    const lost = dirty.filter((p) => !keeps(p))
    const answer = await questions.askQuit(names, { lost: quoted(lost), anyKept: lost.length < dirty.length })
    if (answer === 'cancel') return false
    if (answer === 'save') {
      for (const p of dirty) {
        if (!panel(p.side)) continue
        activate(p.side, { focus: false })
        if (!(await ctx.quickSave(p))) return false
      }
    }
    if (await boundedFlush()) return true
    // Saved, or told that these changes are lost: nothing was promised that did not happen.
    if (answer === 'save' || lost.length === dirty.length) return true
    // The note promised that the changed tabs reopen; the store did not take them (or did not
    // answer in time), so the user decides again, knowing that.
    const still = quoted(dirtyTabs())
    return (await questions.askQuitUnstored(still || names, storeProblem())) === 'close'
  }

  async function leave(href: string): Promise<void> {
    await boundedFlush()
    location.assign(href)
  }

  function catchLeavingLinks(): void {
    document.addEventListener('click', (e) => {
      if (e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return
      const a = (e.target as Element | null)?.closest?.('a.brand, .site-footer a') as HTMLAnchorElement | null
      if (!a || !a.href || a.target === '_blank') return
      e.preventDefault()
      void leave(a.href)
    })
  }

  return { saveAll, confirmQuit, leave, catchLeavingLinks }
}
