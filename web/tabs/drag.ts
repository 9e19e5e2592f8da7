/** Dragging a tab: reordering within its strip live, dropping it on another column at the
 * pointer's place, or on the new-column zone; Escape or a lost pointer puts the order back. */
import {
  cancelledOrder, dragStarts, inZone, insertionIndex, zoneWidth, OWN_BAND_PX, OTHER_BAND_PX, type Box,
} from './columns'
import { MAX_COLUMNS } from './restore-plan'
import type { Column, Workspace } from './types'

const CHIP_OFFSET_X_PX = 14
const CHIP_OFFSET_Y_PX = 16
const EDGE_SCROLL_BAND_PX = 20
const EDGE_SCROLL_STEP_PX = 12

interface Drag {
  id: string
  col: Column
  pointerId: number
  startX: number
  startY: number
  copy: string[]
  started: boolean
  target: 'new' | { col: Column; index: number } | null
  chip: HTMLElement | null
  zone: Box | null
  tab: HTMLElement
}

/** What the drag needs of the strip. */
export interface DragHost {
  ws: Workspace
  workspaceEl: HTMLElement
  tabEl(id: string): HTMLElement | undefined
  /** Puts the column's tab elements in its order. */
  placeTabs(col: Column): void
  renderTabs(): void
}

export interface TabDrag {
  /** The new-column zone and the drop marker, placed in the workspace by the strip. */
  zoneEl: HTMLElement
  markerEl: HTMLElement
  /** Arms a drag on a press of the tab; it starts once the pointer has moved far enough. */
  arm(e: PointerEvent, id: string, tab: HTMLElement): void
}

export function createTabDrag({ ws, workspaceEl, tabEl, placeTabs, renderTabs }: DragHost): TabDrag {
  const { h, t } = ws.ctx
  const zoneEl = h('div', { class: 'split-dropzone', hidden: true }, h('span'))
  const markerEl = h('div', { class: 'tab-drop-marker', hidden: true })
  let drag: Drag | null = null

  function otherMiddles(col: Column, except: string | null): number[] {
    const out: number[] = []
    for (const id of col.order) {
      if (id === except) continue
      const r = tabEl(id)?.getBoundingClientRect()
      if (r) out.push(r.left + r.width / 2)
    }
    return out
  }

  function offerZone(d: Drag): void {
    const cols = ws.cols
    const last = cols[cols.length - 1]
    if (cols.length >= MAX_COLUMNS || (d.col === last && last.order.length === 1)) return
    const lr = last.el.getBoundingClientRect()
    const br = last.bar.getBoundingClientRect()
    const wr = workspaceEl.getBoundingClientRect()
    const w = zoneWidth(lr.width)
    d.zone = { left: lr.right - w, right: wr.right, top: br.bottom, bottom: wr.bottom }
    zoneEl.style.left = `${d.zone.left - wr.left}px`
    zoneEl.style.width = `${w - 6}px`
    zoneEl.style.top = `${br.bottom + 4 - wr.top}px`
    zoneEl.style.height = `${Math.max(0, wr.bottom - 10 - (br.bottom + 4))}px`
    zoneEl.firstElementChild!.textContent = t('split.drop')
    zoneEl.classList.remove('hot')
    zoneEl.hidden = false
  }

  function startDrag(d: Drag): void {
    d.started = true
    const p = ws.panel(d.id)
    d.tab.classList.add('dragging')
    document.body.classList.add('tab-dragging')
    const chip = h('div', { class: 'tab-drag-chip' + (p?.dirty ? ' dirty' : ''), 'aria-hidden': 'true' },
      h('span', { class: 'chip-dot' }, p?.dirty ? '●' : ''),
      h('span', { class: 'chip-name' }, ws.label(p)))
    document.body.append(chip)
    d.chip = chip
    offerZone(d)
    try {
      workspaceEl.setPointerCapture(d.pointerId)
    } catch {
      // The pointer is already gone; the window's listeners still end the drag.
    }
  }

  function clearTargets(): void {
    markerEl.hidden = true
    for (const c of ws.cols) c.el.classList.remove('drop-target')
  }

  function dragMove(e: PointerEvent): void {
    const d = drag
    if (!d || e.pointerId !== d.pointerId) return
    if (!d.started) {
      if (!dragStarts(e.clientX - d.startX, e.clientY - d.startY)) return
      startDrag(d)
    }
    window.getSelection()?.removeAllRanges()
    d.chip!.style.transform = `translate(${Math.round(e.clientX + CHIP_OFFSET_X_PX)}px, ${Math.round(e.clientY + CHIP_OFFSET_Y_PX)}px)`
    clearTargets()
    d.target = null
    d.chip!.classList.remove('to-new')
    zoneEl.classList.remove('hot')
    const x = e.clientX
    const y = e.clientY
    if (d.zone && inZone(d.zone, x, y)) {
      zoneEl.classList.add('hot')
      d.chip!.classList.add('to-new')
      d.target = 'new'
      return
    }
    const col = ws.cols.find((c) => {
      const r = c.el.getBoundingClientRect()
      return x >= r.left && x < r.right
    })
    if (!col) return
    const bar = col.bar.getBoundingClientRect()
    if (col === ws.colOf(d.id)) {
      const others = col.order.filter((id) => id !== d.id)
      const place = y <= bar.bottom + OWN_BAND_PX
        ? insertionIndex(otherMiddles(col, d.id), x)
        : Math.min(Math.max(0, d.copy.indexOf(d.id)), others.length)
      if (place !== col.order.indexOf(d.id)) {
        others.splice(place, 0, d.id)
        col.order = others
        placeTabs(col)
      }
      const sr = col.strip.getBoundingClientRect()
      if (x < sr.left + EDGE_SCROLL_BAND_PX) col.strip.scrollLeft -= EDGE_SCROLL_STEP_PX
      else if (x > sr.right - EDGE_SCROLL_BAND_PX) col.strip.scrollLeft += EDGE_SCROLL_STEP_PX
      return
    }
    const index = y <= bar.bottom + OTHER_BAND_PX ? insertionIndex(otherMiddles(col, null), x) : col.order.length
    d.target = { col, index }
    col.el.classList.add('drop-target')
    const at = col.order[index] ? tabEl(col.order[index])?.getBoundingClientRect() : undefined
    const lastTab = col.order.length ? tabEl(col.order[col.order.length - 1])?.getBoundingClientRect() : undefined
    const mx = at ? at.left - 2 : lastTab ? lastTab.right + 1 : bar.left + 8
    const wr = workspaceEl.getBoundingClientRect()
    markerEl.style.left = `${mx - 1 - wr.left}px`
    markerEl.style.top = `${bar.top + 3 - wr.top}px`
    markerEl.style.height = `${Math.max(0, bar.height - 4)}px`
    markerEl.hidden = false
  }

  function endDrag(): Drag | null {
    const d = drag
    if (!d) return null
    drag = null
    window.removeEventListener('pointermove', dragMove, true)
    window.removeEventListener('pointerup', dragUp, true)
    window.removeEventListener('pointercancel', dragCancel, true)
    window.removeEventListener('keydown', dragKey, true)
    window.removeEventListener('blur', dragCancel)
    if (d.started) {
      d.tab.classList.remove('dragging')
      document.body.classList.remove('tab-dragging')
      d.chip?.remove()
      zoneEl.hidden = true
      zoneEl.classList.remove('hot')
      clearTargets()
      try {
        if (workspaceEl.hasPointerCapture(d.pointerId)) workspaceEl.releasePointerCapture(d.pointerId)
      } catch {
        // Already released.
      }
    }
    return d
  }

  function dragUp(e: PointerEvent): void {
    if (!drag || e.pointerId !== drag.pointerId) return
    const d = endDrag()
    if (!d?.started) return
    if (d.target === 'new') ws.moveTab(d.id, 'new')
    else if (d.target) ws.moveTab(d.id, d.target.col, d.target.index)
    else {
      renderTabs()
      ws.writeMeta()
    }
  }

  function dragCancel(): void {
    const d = endDrag()
    if (!d?.started) return
    // The column the drag began in; tabs made while it ran (Ctrl+T) stay in it.
    if (ws.cols.includes(d.col)) d.col.order = cancelledOrder(d.copy, d.col.order)
    renderTabs()
    // A tab made meanwhile stored the order of that moment.
    ws.writeMeta()
  }

  function dragKey(e: KeyboardEvent): void {
    if (e.key !== 'Escape' || !drag) return
    e.stopPropagation()
    e.preventDefault()
    dragCancel()
  }

  function armDrag(e: PointerEvent, id: string, tab: HTMLElement): void {
    const col = ws.colOf(id)
    if (!col) return
    endDrag()
    drag = {
      id, col, pointerId: e.pointerId, startX: e.clientX, startY: e.clientY, copy: [...col.order],
      started: false, target: null, chip: null, zone: null, tab,
    }
    window.addEventListener('pointermove', dragMove, true)
    window.addEventListener('pointerup', dragUp, true)
    window.addEventListener('pointercancel', dragCancel, true)
    window.addEventListener('keydown', dragKey, true)
    window.addEventListener('blur', dragCancel)
  }

  return { zoneEl, markerEl, arm: armDrag }
}
