/** The tab strip: column elements, tab elements, split strips, renaming, keys and resizing
 * columns. The tab menu and dragging tabs have modules of their own; the arithmetic lives in
 * columns.ts. */
import type { Panel } from '../panels/panel'
import { setAttr } from '../kit/dom'
import { isModalOpen } from '../kit/modal'
import { nthIndex, resizeWeights, workspaceAction, wrapIndex } from './columns'
import { createTabDrag } from './drag'
import { createTabMenu } from './tab-menu'
import type { Column, Workspace } from './types'

const OVERFLOW_SLACK_PX = 1
const WRAP_SLACK_PX = 4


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
  install(): void
}

export function createStrip(ws: Workspace, workspaceEl: HTMLElement): Strip {
  const { ctx } = ws
  const { h, t, icons } = ctx
  const tabEls = new Map<string, HTMLElement>()
  const tabMenu = createTabMenu(ws)
  const drag = createTabDrag({ ws, workspaceEl, tabEl: (id) => tabEls.get(id), placeTabs, renderTabs })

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
      // A strip made narrower (a column added, the window made smaller) keeps its current tab in
      // view. A resize is told after the layout, so these read it as it stands.
      new ResizeObserver(() => {
        writeOverflow(col, readOverflow(col))
        if (col.cur) scrollBy(revealScroll(col.cur))
      }).observe(strip)
      let seen: number | undefined
      new ResizeObserver(() => {
        const w = body.clientWidth
        if (w === seen) return
        seen = w
        fitNow(col.cur ? ws.panel(col.cur) : undefined)
      }).observe(body)
    }
    return col
  }

  function readOverflow(col: Column): boolean {
    return col.strip.scrollWidth > col.strip.clientWidth + OVERFLOW_SLACK_PX
  }

  function writeOverflow(col: Column, over: boolean): void {
    col.bar.classList.toggle('overflow', over)
  }

  // The strip's overflow, the toolbars' fit and a tab's place are read off the layout. Read right
  // after the page changed, each read makes the engine lay the page out there, and again after
  // the next change: with many columns, or a large tree just drawn, that is seconds. So they wait
  // for the frame, and there all the reads come first, then all the writes: one layout serves them.
  const pendingOverflow = new Set<Column>()
  const pendingFit = new Set<Panel>()
  let pendingReveal: string | null = null
  let measureQueued = false

  function measureSoon(): void {
    if (measureQueued) return
    measureQueued = true
    requestAnimationFrame(measure)
  }

  function measure(): void {
    measureQueued = false
    const cols = [...pendingOverflow].filter((c) => ws.cols.includes(c))
    const fits = [...pendingFit].filter(canFit)
    const reveal = pendingReveal
    pendingOverflow.clear()
    pendingFit.clear()
    pendingReveal = null
    const over = cols.map(readOverflow)
    for (const p of fits) p.header.classList.remove('compact')
    const wraps = fits.map(toolbarWraps)
    const scroll = reveal === null ? null : revealScroll(reveal)
    cols.forEach((c, i) => writeOverflow(c, over[i]))
    fits.forEach((p, i) => {
      if (wraps[i]) p.header.classList.add('compact')
    })
    scrollBy(scroll)
  }

  function scrollBy(scroll: { strip: HTMLElement; by: number } | null): void {
    if (scroll) scroll.strip.scrollLeft += scroll.by
  }

  function updateOverflow(col: Column): void {
    pendingOverflow.add(col)
    measureSoon()
  }

  function tabEl(id: string): HTMLElement | undefined {
    return tabEls.get(id)
  }

  /** Scrolls the strip (and only the strip, never the page) so that the tab is in view, at the
   * next frame. */
  function revealTab(id: string): void {
    pendingReveal = id
    measureSoon()
  }

  /** How far the tab's strip must scroll to show it, or null. */
  function revealScroll(id: string): { strip: HTMLElement; by: number } | null {
    const el = tabEls.get(id)
    const strip = el?.parentElement
    if (!el || !strip || !el.isConnected) return null
    const r = el.getBoundingClientRect()
    const sr = strip.getBoundingClientRect()
    if (r.left < sr.left) return { strip, by: r.left - sr.left }
    if (r.right > sr.right) return { strip, by: r.right - sr.right }
    return null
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
    want.push(drag.zoneEl, drag.markerEl)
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
    // Every switch refreshes every tab: write only what changed, so that the tabs that stay as
    // they were cost the Russian layer's watch and the style nothing.
    if (name && name.textContent !== lbl) name.textContent = lbl
    setAttr(el, 'title', (p.path || lbl) + (p.dirty ? ' — ' + t('tabs.unsaved') : ''))
    const shown = col.cur === id
    const cmp = ws.compared()
    const cmpIdx = cmp ? ws.cols.indexOf(cmp) : -1
    const colIdx = ws.cols.indexOf(col)
    el.classList.toggle('dirty', Boolean(p.dirty))
    el.classList.toggle('active', shown)
    el.classList.toggle('focused', ws.current() === id)
    el.classList.toggle('compared', Boolean(cmp) && shown && (colIdx === cmpIdx || colIdx === cmpIdx + 1) && ctx.compareOn())
    setAttr(el, 'aria-selected', shown ? 'true' : 'false')
    setAttr(el, 'tabindex', shown ? '0' : '-1')
    const close = el.querySelector('.tab-close')
    if (close) {
      setAttr(close, 'title', t('tabs.closeTab') + ' (Ctrl+W)')
      setAttr(close, 'aria-label', t('tabs.closeTab') + ' ' + lbl)
    }
  }

  /** Whether the panel's toolbar can be fitted: it is shown and laid out. */
  function canFit(p: Panel): boolean {
    return Boolean(p.header?.querySelector('.panel-tools')) && p.el.isConnected && p.el.classList.contains('tab-shown') && p.header.clientWidth > 0
  }

  /** Whether the fittable panel's tool buttons, laid out in full, wrap onto a second row. */
  function toolbarWraps(p: Panel): boolean {
    const tools = p.header.querySelector('.panel-tools')!
    const buttons = [...tools.querySelectorAll<HTMLElement>('button')].filter((b) => b.offsetParent !== null)
    if (buttons.length < 2) return false
    const first = buttons[0].getBoundingClientRect().top
    const last = buttons[buttons.length - 1].getBoundingClientRect().top
    return last > first + WRAP_SLACK_PX
  }

  /** Fits the toolbar at the next frame: the labels go when the buttons would wrap. */
  function fitToolbar(p: Panel | undefined): void {
    if (!p) return
    pendingFit.add(p)
    measureSoon()
  }

  function fitNow(p: Panel | undefined): void {
    if (!p || !canFit(p)) return
    p.header.classList.remove('compact')
    if (toolbarWraps(p)) p.header.classList.add('compact')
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
    // The tab whose close button was pressed last. The press applies a field still being edited
    // in the tree, and the changed mark that comes with it moves the button from under the
    // pointer: the click then lands on the tab beside it, and still closes it.
    let closePressed: string | null = null
    workspaceEl.addEventListener('pointerdown', (e) => {
      const target = e.target as Element
      closePressed = null
      if (!target.closest?.('.tabs-scroll')) return
      if (e.button === 1) {
        e.preventDefault()
        return
      }
      const hit = tabOf(target)
      if (e.button === 0 && hit && target.closest('.tab-close')) closePressed = hit.id
      if (e.button !== 0 || !hit || target.closest('.tab-close, input')) return
      if (ws.current() !== hit.id) ws.activate(hit.id, { focus: false })
      drag.arm(e, hit.id, hit.el)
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
      const hit = tabOf(target)
      const pressed = closePressed
      closePressed = null
      if (!hit || !(target.closest?.('.tab-close') || pressed === hit.id)) return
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
    install,
  }
}
