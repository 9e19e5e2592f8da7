/** The workspace's questions in the modal dialog: save a changed tab before closing it, and what
 * to do with the changed tabs when the window closes. */
import type { AppContext } from '../panels/context'

export type SaveAnswer = 'save' | 'discard' | 'cancel'

export interface Questions {
  /** Before closing the changed tab `name`. */
  askSave(name: string): Promise<SaveAnswer>
  /** Before quitting with the changed tabs `names` (already quoted and joined); `lost` names
   * those whose changes the store cannot keep, `anyKept` says whether any of them reopen. */
  askQuit(names: string, opts?: { lost?: string; anyKept?: boolean }): Promise<SaveAnswer>
  /** After the store did not take the changed tabs that were to reopen: close anyway? */
  /** `problem`: the dictionary key saying why the store did not take the changes. */
  askQuitUnstored(names: string, problem: string): Promise<'close' | 'cancel'>
}

export function createQuestions(ctx: Pick<AppContext, 'h' | 't' | 'openModal'>): Questions {
  const { h, t } = ctx

  /** A question in the modal dialog; any close but its own buttons answers "cancel", one turn later. */
  function ask<A extends string>(title: string, body: HTMLElement[], buttons: Array<{ text: string; primary?: boolean; answer: A }>, fallback: A): Promise<A> {
    return new Promise((resolve) => {
      let done = false
      const answer = (a: A) => {
        if (done) return
        done = true
        resolve(a)
      }
      ctx.openModal({
        title,
        body,
        buttons: buttons.map((b) => ({ text: b.text, primary: b.primary, onClick: () => answer(b.answer) })),
        onClose: () => setTimeout(() => answer(fallback), 0),
      })
    })
  }

  return {
    askSave: (name) => ask<SaveAnswer>(t('tabs.unsavedTitle'), [h('p', null, t('tabs.unsavedText', { name }))], [
      { text: t('tabs.save'), primary: true, answer: 'save' },
      { text: t('tabs.dontSave'), answer: 'discard' },
    ], 'cancel'),
    askQuit: (names, { lost = '', anyKept = true } = {}) => ask<SaveAnswer>(t('tabs.quitTitle'), [
      h('p', null, t('tabs.quitText', { names })),
      h('p', { class: 'note' }, t(anyKept ? 'tabs.quitNote' : 'tabs.quitNoteFiles')),
      ...(lost ? [h('p', { class: 'note bad quit-lost' }, t('tabs.quitLost', { names: lost }))] : []),
    ], [
      { text: t('tabs.saveAll'), primary: true, answer: 'save' },
      { text: t('tabs.dontSave'), answer: 'discard' },
    ], 'cancel'),
    askQuitUnstored: (names, problem) => ask<'close' | 'cancel'>(t('tabs.quitTitle'), [
      h('p', null, t('tabs.quitText', { names })),
      h('p', { class: 'note bad' }, t(problem)),
    ], [{ text: t('tabs.dontSave'), answer: 'close' }], 'cancel'),
  }
}
