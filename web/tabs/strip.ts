/** The tab strip: column elements, tab elements, split strips, the tab menu, renaming, keys,
 * dragging tabs and resizing columns. The arithmetic lives in columns.ts. */
import type { Panel } from '../panels/panel'
import { isModalOpen } from '../shell/kit/modal'
import type { DropdownItem } from '../shell/kit/dropdown'
import {
  dragStarts, inZone, insertionIndex, nthIndex, resizeWeights, workspaceAction, wrapIndex, zoneWidth,
  OWN_BAND_PX, OTHER_BAND_PX, type Box,
} from './columns'
import { MAX_COLUMNS } from './restore-plan'
import type { Column, Workspace } from './types'

const CHIP_OFFSET_X_PX = 14
const CHIP_OFFSET_Y_PX = 16
const EDGE_SCROLL_BAND_PX = 20
const EDGE_SCROLL_STEP_PX = 12
const OVERFLOW_SLACK_PX = 1
const WRAP_SLACK_PX = 4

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

export interface Strip {
  buildColumn(id: string): Column
  renderTabs(): void
  layoutColumns(): void
  refreshTab(id: string): void
  fitToolbar(p: Panel | undefined): void
  fitToolbars(): void
  tabEl(id: string): HTMLElement | undefined
  revealTab(id: string): void
  openRename(id: string): void
  focusAt(x: number, y: number): void
  dragState(): { id: string; zone: boolean; chip: string } | null
  install(): void
}

export function createStrip(ws: Workspace, workspaceEl: HTMLElement): Strip {
  const { ctx } = ws
  const { h, t, icons } = ctx
  const tabEls = new Map<string, HTMLElement>()
  const zoneEl = h('div', { class: 'split-dropzone', hidden: true }, h('span'))
  const markerEl = h('div', { class: 'tab-drop-marker', hidden: true })
  let drag: Drag | null = null

  function colFromEl(el: Element | null): Column | undefined {
    const c = el?.closest?.('.col') as (HTMLElement & { _col?: Column }) | null
    return c?._col && ws.cols.includes(c._col) ? c._col : undefined
  }

  function buildColumn(id: string): Column {
    const addBtn = h('button', { type: 'button', class: 'tab-add', html: icons.plus ?? '' }) as HTMLButtonElement
    if (!icons.plus) addBtn.textContent = '+'
    const listBtn = h('button', { type: 'button', class: 'tab-list-btn', 'aria-haspopup': 'menu', html: icons.down }) as HTMLButtonElement
    const strip = h('div', { class: 'tabs-scroll', role: 'tablist' }, addBtn)
    const bar = h('div', { class: 'tabbar' }, strip, listBtn)
    const body = h('div', { class: 'col-body' })
    const el = h('div', { class: 'col', 'data-col': id }, bar, body) as Column['el']
    const col: Column = { id, order: [], cur: null, w: 1, el, bar, strip, addBtn, listBtn, body }
    el._col = col
    addBtn.addEventListener('click', () => {
      ws.focusColumn(col, false)
      ws.newTab()
    })
    listBtn.addEventListener('click', () => {
      ctx.showDropdown(listBtn, col.order.map((tid) => {
        const p = ws.panel(tid)
        return { label: (p?.dirty ? '● ' : '') + ws.label(p), title: p?.path ?? '', current: tid === col.cur, fn: () => ws.activate(tid) }
      }), { align: 'right' })
    })
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(() => updateOverflow(col)).observe(strip)
      let seen: number | undefined
      new ResizeObserver(() => {
        const w = body.clientWidth
        if (w === seen) return
        seen = w
        fitToolbar(col.cur ? ws.panel(col.cur) : undefined)
      }).observe(body)
    }
    return col
  }

  function updateOverflow(col: Column): void {
    col.bar.classList.toggle('overflow', col.strip.scrollWidth > col.strip.clientWidth + OVERFLOW_SLACK_PX)
  }

  function tabEl(id: string): HTMLElement | undefined {
    return tabEls.get(id)
  }

  /** Scrolls the strip (and only the strip, never the page) so that the tab is in view. */
  function revealTab(id: string): void {
    const el = tabEls.get(id)
    const strip = el?.parentElement
    if (!el || !strip) return
    const r = el.getBoundingClientRect()
    const sr = strip.getBoundingClientRect()
    if (r.left < sr.left) strip.scrollLeft -= sr.left - r.left
    else if (r.right > sr.right) strip.scrollLeft += r.right - sr.right
  }

  function makeTab(id: string): HTMLElement {
    let el = tabEls.get(id)
    if (el) return el
    el = h('div', { class: 'tab', role: 'tab', 'data-id': id, tabindex: '-1', 'aria-selected': 'false' },
      h('span', { class: 'tab-name' }),
      h('span', { class: 'tab-dot', 'aria-hidden': 'true' }, '●'),
      h('button', { type: 'button', class: 'tab-close', tabindex: '-1', html: icons.close }))
    tabEls.set(id, el)
    return el
  }

  /** Puts the column's tab elements in its order, moving only those out of place. */
  function placeTabs(col: Column): void {
    let ref = col.strip.firstElementChild
    for (const id of col.order) {
      const el = makeTab(id)
      if (el === ref) ref = el.nextElementSibling
      else col.strip.insertBefore(el, ref)
    }
    if (col.strip.lastElementChild !== col.addBtn) col.strip.append(col.addBtn)
    updateOverflow(col)
  }

  function renderTabs(): void {
    for (const col of ws.cols) placeTabs(col)
    for (const [id, el] of tabEls) {
      if (!ws.colOf(id) || !ws.panel(id)) {
        el.remove()
        tabEls.delete(id)
      }
    }
    layoutColumns()
    for (const col of ws.cols) for (const id of col.order) refreshTab(id)
    fitToolbars()
  }

  function splitStrip(i: number): HTMLElement {
    const btn = (key: string, icon: keyof typeof icons, cls: string, onclick: (e: MouseEvent) => void) =>
      h('button', { type: 'button', class: 'gutter-btn ' + cls, title: t(key), 'aria-label': t(key), html: icons[icon], onclick })
    const cmp = ws.compared()
    const el = h('div', {
      class: 'split-strip', 'data-i': String(i), title: t('split.resize'), role: 'separator', 'aria-orientation': 'vertical',
    },
    h('div', { class: 'gutter-grip' }),
    btn('split.copyLR', 'right', 'st-copy-lr', (e) => void ws.copyAcross(i, 1, { newTab: e.shiftKey })),
    btn('split.copyRL', 'left', 'st-copy-rl', (e) => void ws.copyAcross(i, -1, { newTab: e.shiftKey })),
    h('div', { class: 'gutter-sep' }),
    btn('split.transformLR', 'transformRight', 'st-tr-lr', () => void ws.transformAcross(i, 1)),
    btn('split.transformRL', 'transformLeft', 'st-tr-rl', () => void ws.transformAcross(i, -1)),
    h('div', { class: 'gutter-sep' }),
    btn('split.compare', 'compare', 'st-compare' + (cmp && ws.cols.indexOf(cmp) === i && ctx.compareOn() ? ' on' : ''), () => ws.compareStrip(i)),
    h('div', { class: 'gutter-grip' }))
    el.addEventListener('pointerdown', (e) => startResize(e, i, el))
    el.addEventListener('dblclick', (e) => {
      if (!(e.target as Element).closest('.gutter-btn')) ws.equalize()
    })
    return el
  }

  function layoutColumns(): void {
    const want: HTMLElement[] = []
    const multi = ws.cols.length > 1
    ws.cols.forEach((col, i) => {
      if (i > 0) want.push(splitStrip(i - 1))
      col.el.style.flex = `${col.w} 1 0px`
      col.el.classList.toggle('focused', multi && col === ws.focused())
      if (i === 0) col.bar.id = 'tabbar'
      else col.bar.removeAttribute('id')
      col.strip.setAttribute('aria-label', t('tabs.list') + (multi ? ' — ' + t('split.column', { n: i + 1 }) : ''))
      col.addBtn.title = t('tabs.new') + ' (Ctrl+T)'
      col.addBtn.setAttribute('aria-label', t('tabs.new'))
      col.listBtn.title = t('tabs.list')
      col.listBtn.setAttribute('aria-label', t('tabs.list'))
      want.push(col.el)
    })
    want.push(zoneEl, markerEl)
    const keep = new Set<Element>(want)
    for (const child of [...workspaceEl.children]) if (!keep.has(child)) child.remove()
    want.forEach((el, i) => {
      const at = workspaceEl.children[i]
      if (at !== el) workspaceEl.insertBefore(el, at ?? null)
    })
    document.body.setAttribute('data-columns', String(ws.cols.length))
  }

  function refreshTab(id: string): void {
    const el = tabEls.get(id)
    const p = ws.panel(id)
    const col = ws.colOf(id)
    if (!el || !p || !col) return
    const name = el.querySelector('.tab-name')
    const lbl = ws.label(p)
    if (name) name.textContent = lbl
    el.title = (p.path || lbl) + (p.dirty ? ' — ' + t('tabs.unsaved') : '')
    const shown = col.cur === id
    const cmp = ws.compared()
    const cmpIdx = cmp ? ws.cols.indexOf(cmp) : -1
    const colIdx = ws.cols.indexOf(col)
    el.classList.toggle('dirty', Boolean(p.dirty))
    el.classList.toggle('active', shown)
    el.classList.toggle('focused', ws.current() === id)
    el.classList.toggle('compared', Boolean(cmp) && shown && (colIdx === cmpIdx || colIdx === cmpIdx + 1) && ctx.compareOn())
    el.setAttribute('aria-selected', shown ? 'true' : 'false')
    el.tabIndex = shown ? 0 : -1
    const close = el.querySelector('.tab-close')
    close?.setAttribute('title', t('tabs.closeTab') + ' (Ctrl+W)')
    close?.setAttribute('aria-label', t('tabs.closeTab') + ' ' + lbl)
  }

  function fitToolbar(p: Panel | undefined): void {
    if (!p) return
    const header = p.header
    const tools = header?.querySelector('.panel-tools')
    if (!tools || !p.el.classList.contains('tab-shown') || !header.clientWidth) return
    header.classList.remove('compact')
    const buttons = [...tools.querySelectorAll<HTMLElement>('button')].filter((b) => b.offsetParent !== null)
    if (buttons.length < 2) return
    const first = buttons[0].getBoundingClientRect().top
    const last = buttons[buttons.length - 1].getBoundingClientRect().top
    if (last > first + WRAP_SLACK_PX) header.classList.add('compact')
  }

  function fitToolbars(): void {
    for (const col of ws.cols) fitToolbar(col.cur ? ws.panel(col.cur) : undefined)
  }

  // ---- rename field ---------------------------------------------------------------------

  function openRename(id: string): void {
    const el = tabEls.get(id)
    const p = ws.panel(id)
    const name = el?.querySelector('.tab-name')
    if (!el || !p || !name) return
    const input = h('input', { class: 'tab-rename', spellcheck: 'false', 'aria-label': t('tabs.rename') }) as HTMLInputElement
    input.value = ws.label(p)
    let done = false
    const finish = (commit: boolean) => {
      if (done) return
      done = true
      input.replaceWith(name)
      ws.commitRename(id, commit ? input.value : '')
    }
    input.addEventListener('keydown', (e) => {
      e.stopPropagation()
      if (e.key === 'Enter') {
        e.preventDefault()
        finish(true)
      } else if (e.key === 'Escape') {
        e.preventDefault()
        finish(false)
      }
    })
    input.addEventListener('blur', () => finish(true))
    for (const type of ['pointerdown', 'mousedown', 'dblclick', 'click']) input.addEventListener(type, (e) => e.stopPropagation())
    name.replaceWith(input)
    input.focus()
    input.select()
  }

  // ---- tab menu -------------------------------------------------------------------------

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

  /** A dimmed row ignores the pointer, but Enter on it must not act either. */
  function guarded(items: DropdownItem[]): DropdownItem[] {
    return items.map((it) => (it && !Array.isArray(it) && typeof it === 'object' && 'fn' in it && it.disabled ? { ...it, fn: () => {} } : it))
  }

  function tidySeparators(items: DropdownItem[]): DropdownItem[] {
    const out: DropdownItem[] = []
    for (const it of items) {
      if (it === null && (out.length === 0 || out[out.length - 1] === null)) continue
      out.push(it)
    }
    while (out.length && out[out.length - 1] === null) out.pop()
    return out
  }

  function tabMenu(id: string, anchor: HTMLElement): void {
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

  // ---- dragging tabs --------------------------------------------------------------------

  function otherMiddles(col: Column, except: string | null): number[] {
    const out: number[] = []
    for (const id of col.order) {
      if (id === except) continue
      const r = tabEls.get(id)?.getBoundingClientRect()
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
    const at = col.order[index] ? tabEls.get(col.order[index])?.getBoundingClientRect() : undefined
    const lastTab = col.order.length ? tabEls.get(col.order[col.order.length - 1])?.getBoundingClientRect() : undefined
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
    const col = ws.colOf(d.id) ?? d.col
    col.order = d.copy.filter((id) => col.order.includes(id))
    renderTabs()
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

  // ---- column resize --------------------------------------------------------------------

  function startResize(e: PointerEvent, i: number, el: HTMLElement): void {
    if (e.button !== 0 || (e.target as Element).closest('.gutter-btn')) return
    const left = ws.cols[i]
    const right = ws.cols[i + 1]
    if (!left || !right) return
    e.preventDefault()
    const a = left.el.getBoundingClientRect().width
    const start = { a, s: a + right.el.getBoundingClientRect().width, c: left.w + right.w }
    const x0 = e.clientX
    try {
      el.setPointerCapture(e.pointerId)
    } catch {
      // Without capture the resize still follows the pointer over the strip.
    }
    document.body.classList.add('resizing')
    const move = (ev: PointerEvent) => {
      const [lw, rw] = resizeWeights(start, ev.clientX - x0)
      left.w = lw
      right.w = rw
      left.el.style.flex = `${lw} 1 0px`
      right.el.style.flex = `${rw} 1 0px`
    }
    const end = () => {
      el.removeEventListener('pointermove', move)
      el.removeEventListener('pointerup', end)
      el.removeEventListener('pointercancel', end)
      document.body.classList.remove('resizing')
      ws.writeMeta()
    }
    el.addEventListener('pointermove', move)
    el.addEventListener('pointerup', end)
    el.addEventListener('pointercancel', end)
  }

  // ---- listeners ------------------------------------------------------------------------

  function tabOf(target: EventTarget | null): { id: string; el: HTMLElement } | null {
    const el = (target as Element | null)?.closest?.('.tab') as HTMLElement | null
    const id = el?.dataset.id
    return el && id && tabEls.get(id) === el ? { id, el } : null
  }

  function onTabKey(e: KeyboardEvent): void {
    const hit = tabOf(e.target)
    if (!hit || (e.target as Element).closest('input') || e.target !== hit.el) return
    const { id, el } = hit
    const col = ws.colOf(id)
    if (!col) return
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      const next = col.order[wrapIndex(col.order.indexOf(id), e.key === 'ArrowRight' ? 1 : -1, col.order.length)]
      ws.activate(next, { focus: false })
      tabEls.get(next)?.focus({ preventScroll: true })
    } else if (e.key === 'Enter' || e.key === ' ') ws.activate(id)
    else if (e.key === 'Delete') void ws.closeTab(id)
    else if (e.key === 'F2') ws.rename(id)
    else if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) tabMenu(id, el)
    else return
    e.preventDefault()
  }

  function onWorkspaceKey(e: KeyboardEvent): void {
    // A key that a menu shortcut already took is not acted on twice.
    if (isModalOpen() || e.defaultPrevented) return
    const act = workspaceAction(e)
    if (!act) return
    const focused = ws.focused()
    switch (act.kind) {
      case 'gotoDiff':
        if (!ctx.compareOn()) return
        ctx.gotoDiff(act.dir)
        break
      case 'focusNeighbour':
        ws.focusNeighbour(act.dir)
        break
      case 'moveToNeighbour':
        ws.moveToNeighbour()
        break
      case 'newTab':
        ws.newTab()
        break
      case 'closeTab': {
        const cur = ws.current()
        if (cur) void ws.closeTab(cur)
        break
      }
      case 'step':
        ws.step(act.dir)
        break
      case 'nth': {
        if (!focused) return
        const i = nthIndex(act.n, focused.order.length)
        if (i < 0) return
        ws.activate(focused.order[i])
        break
      }
    }
    e.preventDefault()
    e.stopPropagation()
  }

  function install(): void {
    workspaceEl.addEventListener('pointerdown', (e) => {
      const col = colFromEl(e.target as Element)
      if (col && col !== ws.focused() && !tabOf(e.target)) ws.focusColumn(col, false)
    }, true)
    workspaceEl.addEventListener('drop', (e) => {
      const col = colFromEl(e.target as Element)
      if (col) ws.focusColumn(col, false)
    }, true)
    workspaceEl.addEventListener('focusin', (e) => {
      const col = colFromEl(e.target as Element)
      if (col && col !== ws.focused() && !tabOf(e.target)) ws.focusColumn(col, false)
    })
    workspaceEl.addEventListener('wheel', (e) => {
      const strip = (e.target as Element).closest?.('.tabs-scroll') as HTMLElement | null
      if (!strip || strip.scrollWidth <= strip.clientWidth) return
      strip.scrollLeft += Math.abs(e.deltaY) > Math.abs(e.deltaX) ? e.deltaY : e.deltaX
      e.preventDefault()
    }, { passive: false })
    workspaceEl.addEventListener('dblclick', (e) => {
      const target = e.target as Element
      if (!target.closest?.('.tabs-scroll')) return
      const hit = tabOf(target)
      if (hit && target.closest('.tab-name')) ws.rename(hit.id)
      else if (target.classList.contains('tabs-scroll')) {
        const col = colFromEl(target)
        if (col) ws.focusColumn(col, false)
        ws.newTab()
      }
    })
    workspaceEl.addEventListener('pointerdown', (e) => {
      const target = e.target as Element
      if (!target.closest?.('.tabs-scroll')) return
      if (e.button === 1) {
        e.preventDefault()
        return
      }
      const hit = tabOf(target)
      if (e.button !== 0 || !hit || target.closest('.tab-close, input')) return
      if (ws.current() !== hit.id) ws.activate(hit.id, { focus: false })
      armDrag(e, hit.id, hit.el)
    })
    workspaceEl.addEventListener('mousedown', (e) => {
      if (e.button === 1 && (e.target as Element).closest?.('.tabs-scroll')) e.preventDefault()
    })
    workspaceEl.addEventListener('auxclick', (e) => {
      if (e.button !== 1) return
      const hit = tabOf(e.target)
      if (hit) {
        e.preventDefault()
        void ws.closeTab(hit.id)
      }
    })
    workspaceEl.addEventListener('click', (e) => {
      const target = e.target as Element
      if (!target.closest?.('.tab-close')) return
      const hit = tabOf(target)
      if (!hit) return
      e.stopPropagation()
      void ws.closeTab(hit.id)
    })
    workspaceEl.addEventListener('contextmenu', (e) => {
      const hit = tabOf(e.target)
      if (!hit || (e.target as Element).closest('input')) return
      e.preventDefault()
      tabMenu(hit.id, hit.el)
    })
    workspaceEl.addEventListener('keydown', onTabKey)
    window.addEventListener('keydown', onWorkspaceKey, true)
  }

  function focusAt(x: number, y: number): void {
    const col = ws.cols.find((c) => {
      const r = c.el.getBoundingClientRect()
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom
    })
    if (col) ws.focusColumn(col, false)
  }

  return {
    buildColumn, renderTabs, layoutColumns, refreshTab, fitToolbar, fitToolbars, tabEl, revealTab, openRename, focusAt,
    dragState: () => (drag?.started ? { id: drag.id, zone: drag.zone !== null, chip: drag.chip?.textContent ?? '' } : null),
    install,
  }
}
