/** Dropdown menus: one open at a time, fixed to the window under their anchor. */
import { h } from './dom'
import { arrowFocus } from './kit'
import { t } from '../i18n/i18n'

export interface DropdownLink { href: string; label: string; current?: boolean }
export interface DropdownButton {
  fn: () => void
  label: string
  title?: string
  current?: boolean
  disabled?: boolean
  kbd?: string
}
/** [dictionary key, action, shortcut text]: the form of the menu model. */
export type DropdownRow = [string, () => void, string?]
export type DropdownItem = null | undefined | string | DropdownLink | DropdownButton | DropdownRow

const EDGE_PX = 8
const GAP_PX = 4

let open: { el: HTMLElement; anchor: Element } | null = null

export function isDropdownOpen(): boolean {
  return open !== null
}

export function closeDropdown(): void {
  if (!open) return
  open.el.remove()
  open.anchor.setAttribute('aria-expanded', 'false')
  open = null
}

function itemElement(item: DropdownItem): HTMLElement {
  if (item === null || item === undefined) return h('div', { class: 'dd-sep' })
  if (typeof item === 'string') return h('div', { class: 'dd-hint' }, t(item))
  if (!Array.isArray(item) && 'href' in item) {
    return h('a', { class: 'dd-item', role: 'menuitem', href: item.href, 'aria-current': item.current ? 'page' : null }, item.label)
  }
  if (!Array.isArray(item) && 'fn' in item) {
    return h('button', {
      type: 'button', class: 'dd-item', role: 'menuitem', title: item.title ?? null,
      'aria-current': item.current ? 'true' : null, 'aria-disabled': item.disabled ? 'true' : null,
      onclick: () => {
        closeDropdown()
        item.fn()
      },
    }, h('span', { class: 'dd-label' }, item.label), item.kbd ? h('kbd', null, item.kbd) : null)
  }
  const [key, action, kbd] = item as DropdownRow
  return h('button', {
    type: 'button', class: 'dd-item', role: 'menuitem',
    onclick: () => {
      closeDropdown()
      action()
    },
  }, t(key), kbd ? h('kbd', null, kbd) : null)
}

/** Opens a dropdown under `anchor`; a second call on the same anchor closes it. */
export function showDropdown(anchor: Element, items: DropdownItem[], { align = 'right' }: { align?: 'left' | 'right' } = {}): void {
  if (open && open.anchor === anchor) {
    closeDropdown()
    return
  }
  closeDropdown()
  const el = h('div', { class: 'dropdown', role: 'menu' }, items.map(itemElement))
  document.body.append(el)
  const w = el.offsetWidth
  const ht = el.offsetHeight
  const r = anchor.getBoundingClientRect()
  let left = align === 'right' ? r.right - w : r.left
  left = Math.max(EDGE_PX, Math.min(left, window.innerWidth - w - EDGE_PX))
  let top = r.bottom + GAP_PX
  top = Math.max(EDGE_PX, Math.min(top, window.innerHeight - ht - EDGE_PX))
  el.style.left = `${left}px`
  el.style.top = `${top}px`
  anchor.setAttribute('aria-expanded', 'true')
  open = { el, anchor }
  const focusables = [...el.querySelectorAll<HTMLElement>('button, a')]
  const first = focusables.find((b) => b.getAttribute('aria-current') && b.tagName === 'BUTTON')
    ?? focusables.find((b) => b.tagName === 'A' || b.getAttribute('aria-disabled') !== 'true')
  first?.focus()
}

/** Document-wide listeners: outside pointer closes, Escape closes, arrows move the focus. */
export function installDropdownListeners(): void {
  document.addEventListener('pointerdown', (e) => {
    if (!open) return
    const target = e.target as Node
    if (!open.el.contains(target) && !open.anchor.contains(target)) closeDropdown()
  }, true)
  document.addEventListener('keydown', (e) => {
    if (!open) return
    if (e.key === 'Escape') {
      closeDropdown()
      // Escape belongs to the dropdown alone: it must not also leave full screen or close a dialog.
      e.stopImmediatePropagation()
      e.preventDefault()
      return
    }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') arrowFocus([...open.el.querySelectorAll<HTMLElement>('button, a')], e)
  }, true)
}
