/** The tab's context menu: close, close others, close to the right, duplicate, rename, move to
 * another column, and for a tab with a file revealing it and copying its path. */
import type { DropdownItem } from '../kit/dropdown'
import { MAX_COLUMNS } from './restore-plan'
import type { Workspace } from './types'

/** A dimmed row ignores the pointer, but Enter on it must not act either. */
function guarded(items: DropdownItem[]): DropdownItem[] {
  return items.map((it) => (it && !Array.isArray(it) && typeof it === 'object' && 'fn' in it && it.disabled ? { ...it, fn: () => {} } : it))
}

/** No separator first, last or twice in a row. */
function tidySeparators(items: DropdownItem[]): DropdownItem[] {
  const out: DropdownItem[] = []
  for (const it of items) {
    if (it === null && (out.length === 0 || out[out.length - 1] === null)) continue
    out.push(it)
  }
  while (out.length && out[out.length - 1] === null) out.pop()
  return out
}

/** Answers the function that opens the menu of tab `id` under `anchor`. */
export function createTabMenu(ws: Workspace): (id: string, anchor: HTMLElement) => void {
  const { ctx } = ws
  const { t } = ctx

  function moveTargets(id: string): DropdownItem[] {
    const col = ws.colOf(id)
    if (!col) return []
    const i = ws.cols.indexOf(col)
    const rows: DropdownItem[] = []
    if (ws.cols[i - 1]) rows.push({ label: t('split.moveLeft'), fn: () => void ws.moveTab(id, ws.cols[i - 1]) })
    if (ws.cols[i + 1]) rows.push({ label: t('split.moveRight'), fn: () => void ws.moveTab(id, ws.cols[i + 1]) })
    if (ws.cols.length < MAX_COLUMNS) {
      const last = ws.cols[ws.cols.length - 1]
      rows.push({ label: t('split.moveNew'), fn: () => void ws.moveTab(id, 'new'), disabled: col === last && col.order.length === 1 })
    }
    return rows
  }

  return function tabMenu(id: string, anchor: HTMLElement): void {
    const p = ws.panel(id)
    const col = ws.colOf(id)
    if (!p || !col) return
    const targets = moveTargets(id)
    const allOff = targets.every((r) => (r as { disabled?: boolean }).disabled)
    const desktop = ctx.desktop()
    const items: DropdownItem[] = [
      { label: t('tabs.close'), kbd: ws.current() === id ? 'Ctrl+W' : undefined, fn: () => void ws.closeTab(id) },
      { label: t('tabs.closeOthers'), disabled: col.order.length < 2, fn: () => void ws.closeOthers(id) },
      { label: t('tabs.closeRight'), disabled: col.order.indexOf(id) === col.order.length - 1, fn: () => void ws.closeRight(id) },
      null,
      { label: t('tabs.duplicate'), fn: () => void ws.duplicate(id) },
      { label: t('tabs.rename'), kbd: 'F2', fn: () => ws.rename(id) },
      {
        label: t('split.moveTo') + ' ▸', kbd: 'Ctrl+\\', disabled: allOff,
        fn: () => setTimeout(() => ctx.showDropdown(anchor, guarded(moveTargets(id)), { align: 'left' }), 0),
      },
    ]
    if (p.path) {
      const path = p.path
      items.push(null)
      if (desktop) items.push({ label: t('tabs.reveal'), fn: () => void desktop.reveal(path) })
      items.push({ label: t('tabs.copyPath'), fn: () => void ctx.copyText(path) })
    }
    ctx.showDropdown(anchor, tidySeparators(guarded(items)), { align: 'left' })
  }
}
