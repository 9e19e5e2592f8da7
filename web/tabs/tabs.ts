/** The tab workspace: documents as tabs of one column. */
import './tabs.css'
import type { AppContext, LegacyDoc, TabsApi } from '../shell/context'
import type { Panel } from '../panels/panel'

export function initTabs(ctx: AppContext): TabsApi {
  const workspace = document.getElementById('workspace')!
  workspace.replaceChildren()
  workspace.classList.add('tabs-mode')
  const column = ctx.h('div', { class: 'tab-column' })
  workspace.append(column)
  let counter = 0
  let current: string | undefined

  Object.defineProperty(ctx.panels, 'left', { enumerable: false, configurable: true, get: () => (current ? ctx.panels[current] : undefined) })
  Object.defineProperty(ctx.panels, 'right', { enumerable: false, configurable: true, get: () => undefined })

  function open(doc: LegacyDoc): Panel {
    const id = 't' + ++counter
    const panel = ctx.buildPanel(id)
    ctx.applyTranslations(panel.el)
    panel.mode = doc.mode
    panel.name = doc.name
    column.append(panel.el)
    ctx.createEditorFor(panel, doc.text)
    return panel
  }

  function show(id: string): void {
    current = id
    for (const p of Object.values(ctx.panels)) p.el.hidden = p.side !== id
    ctx.setActive(id)
  }

  return {
    async restore({ legacy }) {
      const made = legacy.map(open)
      if (made.length) show(made[0].side)
    },
    render() {},
    persist: () => true,
    changed() {},
    flush() {
      ctx.flushAutosave()
    },
    current: () => current,
  }
}
