/** The shared kit module: what the narrow-screen menu and the information pages share with the
 * editor page. */
import { applyAttrs, appendChildren, type Child } from './dom'
import { menuIcons as menuIconSet } from './icons'

export { menuIcons } from './icons'

/** The kit's element builder: the rules of `h`, with an attributes object always given. */
export function kitH(tag: string, attrs: Record<string, unknown>, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag)
  applyAttrs(el, attrs)
  appendChildren(el, children)
  return el
}

/** What `createMobileMenu` answers; the sheet exists only while the menu is open. */
export interface MobileMenuHandle {
  open(): void
  close(opts?: { focus?: boolean }): void
  isOpen(): boolean
  /** Replaces the open sheet's content by a new build; nothing while closed. */
  rebuild(): void
}

export interface MobileMenuOptions {
  button: HTMLElement
  /** The element under whose bottom edge the sheet hangs. */
  header: HTMLElement
  build: () => Node
  label?: string
  /** The widest window, in px, that shows the menu button. */
  breakpoint?: number
}

/** Time the sheet and backdrop take to fade out before they leave the page. */
export const MOBILE_MENU_FADE_MS = 200
const SHEET_GAP_PX = 6
const SHEET_BOTTOM_ROOM_PX = 14

const ROW = '.mm-row'

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches
}

function nextTurn(fn: () => void): void {
  setTimeout(fn, 0)
}

/**
 * Moves the focus along `items` for an ArrowDown or ArrowUp key: to the next or previous item,
 * wrapping; from no focused item, to the first or the last. Cancels the key's default action.
 */
export function arrowFocus(items: readonly HTMLElement[], e: KeyboardEvent): void {
  if (!items.length) return
  const at = items.indexOf(document.activeElement as HTMLElement)
  const step = e.key === 'ArrowDown' ? 1 : -1
  const next = at === -1 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length
  items[next].focus()
  e.preventDefault()
}

/** The slide-down menu of narrow windows: a modal sheet under the header with a backdrop. */
export function createMobileMenu({ button, header, build, label = 'Меню', breakpoint = 767 }: MobileMenuOptions): MobileMenuHandle {
  let state: { sheet: HTMLElement; backdrop: HTMLElement } | null = null
  button.setAttribute('aria-haspopup', 'dialog')
  button.setAttribute('aria-expanded', 'false')

  const headerBottom = () => Math.round(header.getBoundingClientRect().bottom)

  function place(sheet: HTMLElement, backdrop: HTMLElement): void {
    const y = headerBottom()
    backdrop.style.top = `${y}px`
    sheet.style.top = `${y + SHEET_GAP_PX}px`
    sheet.style.maxHeight = `calc(100dvh - ${y + SHEET_BOTTOM_ROOM_PX}px)`
  }

  /** The rows the keyboard moves between: shown, and not inside a closed section. */
  function rows(sheet: HTMLElement): HTMLElement[] {
    return [...sheet.querySelectorAll<HTMLElement>(ROW)].filter((el) =>
      !el.closest('.mm-sec:not(.open) > .mm-sec-body') && el.getClientRects().length > 0)
  }

  function onKey(e: KeyboardEvent): void {
    if (!state) return
    const { sheet } = state
    if (e.key === 'Escape') {
      e.preventDefault()
      e.stopPropagation()
      close()
      return
    }
    const list = rows(sheet)
    if (!list.length) return
    const at = list.indexOf(document.activeElement as HTMLElement)
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      arrowFocus(list, e)
    } else if (e.key === 'Tab') {
      if (!e.shiftKey && at === list.length - 1) {
        list[0].focus()
        e.preventDefault()
      } else if (e.shiftKey && at === 0) {
        list[list.length - 1].focus()
        e.preventDefault()
      }
    }
  }

  function onPointer(e: PointerEvent): void {
    if (!state) return
    const target = e.target as Node
    if (state.sheet.contains(target) || button.contains(target) || state.backdrop.contains(target)) return
    close({ focus: false })
  }

  function onResize(): void {
    if (state) place(state.sheet, state.backdrop)
  }

  function open(): void {
    if (state) return
    const backdrop = kitH('div', {
      class: 'mm-backdrop',
      onclick: () => close(),
    })
    const sheet = kitH('div', {
      class: 'mm-sheet', id: 'mobile-menu', role: 'dialog', 'aria-modal': 'true', 'aria-label': label,
    }, build())
    sheet.addEventListener('click', (e) => {
      const row = (e.target as Element).closest?.('a.mm-row, button.mm-row')
      if (row && sheet.contains(row) && !row.classList.contains('mm-sec-btn')) nextTurn(() => close())
    })
    place(sheet, backdrop)
    document.body.append(backdrop, sheet)
    state = { sheet, backdrop }
    document.documentElement.classList.add('mm-lock')
    button.setAttribute('aria-expanded', 'true')
    button.classList.add('mm-active')
    requestAnimationFrame(() => {
      if (state?.sheet !== sheet) return
      backdrop.classList.add('show')
      sheet.classList.add('show')
    })
    document.addEventListener('keydown', onKey, true)
    document.addEventListener('pointerdown', onPointer, true)
    window.addEventListener('resize', onResize)
    const first = sheet.querySelector<HTMLElement>(`.mm-sec.open ${ROW}[aria-current="page"]`) ?? rows(sheet)[0]
    first?.focus({ preventScroll: true })
  }

  function close({ focus = true }: { focus?: boolean } = {}): void {
    if (!state) return
    const { sheet, backdrop } = state
    state = null
    sheet.classList.remove('show')
    backdrop.classList.remove('show')
    const remove = () => {
      sheet.remove()
      backdrop.remove()
    }
    if (prefersReducedMotion()) remove()
    else setTimeout(remove, MOBILE_MENU_FADE_MS)
    document.removeEventListener('keydown', onKey, true)
    document.removeEventListener('pointerdown', onPointer, true)
    window.removeEventListener('resize', onResize)
    document.documentElement.classList.remove('mm-lock')
    button.setAttribute('aria-expanded', 'false')
    button.classList.remove('mm-active')
    if (focus) button.focus({ preventScroll: true })
  }

  button.addEventListener('click', () => (state ? close() : open()))
  if (typeof matchMedia === 'function') {
    const narrow = matchMedia(`(max-width: ${breakpoint}px)`)
    narrow.addEventListener?.('change', () => {
      if (!narrow.matches) close({ focus: false })
    })
  }

  return {
    open,
    close,
    isOpen: () => state !== null,
    rebuild: () => {
      if (state) state.sheet.replaceChildren(build())
    },
  }
}

export interface MenuRowOptions {
  label: string
  icon?: string
  href?: string
  onClick?: (e: MouseEvent) => void
  current?: boolean
  id?: string
}

function rowContent(label: string, icon?: string): HTMLElement[] {
  const parts: HTMLElement[] = []
  if (icon) parts.push(kitH('span', { class: 'mm-ico', html: icon }))
  parts.push(kitH('span', { class: 'mm-label' }, label))
  return parts
}

/** A row of the mobile menu: a link when `href` is given, else a button. `icon` is a built-in icon. */
export function menuRow({ label, icon, href, onClick, current, id }: MenuRowOptions): HTMLElement {
  if (href !== undefined) {
    return kitH('a', { class: 'mm-row', href, id, 'aria-current': current ? 'page' : null }, rowContent(label, icon))
  }
  return kitH('button', { class: 'mm-row', type: 'button', id, onclick: onClick }, rowContent(label, icon))
}

export interface MenuSectionOptions {
  label: string
  icon?: string
  /** null: a separator; a string: a hint; a node: appended as it is. */
  items: (Node | string | null | undefined)[]
  open?: boolean
  id?: string
}

let sectionCount = 0

function setSectionOpen(sec: HTMLElement, open: boolean): void {
  sec.classList.toggle('open', open)
  sec.querySelector(':scope > .mm-sec-btn')?.setAttribute('aria-expanded', String(open))
  const body = sec.querySelector<HTMLElement>(':scope > .mm-sec-body')
  if (body) body.inert = !open
}

/** An accordion section: at most one section of a parent is open at a time. */
export function menuSection({ label, icon, items, open = false, id }: MenuSectionOptions): HTMLElement {
  const bodyId = 'mm-sec-' + ++sectionCount
  const inner = kitH('div', { class: 'mm-sec-inner' }, items.map((item) => {
    if (item === null || item === undefined || item === '') return kitH('div', { class: 'mm-sep', role: 'separator' })
    if (typeof item === 'string') return kitH('div', { class: 'mm-hint' }, item)
    return item
  }))
  const body = kitH('div', { class: 'mm-sec-body', id: bodyId, role: 'group' }, inner)
  const head = kitH('button', {
    class: 'mm-row mm-sec-btn', type: 'button', 'aria-expanded': String(open), 'aria-controls': bodyId, 'data-sec': id,
  }, rowContent(label, icon), kitH('span', { class: 'mm-chev-wrap', html: menuIconSet.chevron }))
  const sec = kitH('div', { class: open ? 'mm-sec open' : 'mm-sec' }, head, body)
  body.inert = !open
  head.addEventListener('click', () => {
    const wasOpen = sec.classList.contains('open')
    const parent = sec.parentElement
    if (parent) for (const other of parent.querySelectorAll<HTMLElement>(':scope > .mm-sec.open')) setSectionOpen(other, false)
    else setSectionOpen(sec, false)
    if (!wasOpen) setSectionOpen(sec, true)
  })
  return sec
}

/** The separator between the sections and the rows after them. */
export function menuSeparator(): HTMLElement {
  return kitH('div', { class: 'mm-sep mm-sep-main', role: 'separator' })
}

/** True when a stored theme leaves the choice to the system's colour scheme: none, or empty. */
export function followsSystemTheme(stored: unknown): boolean {
  return stored === undefined || stored === ''
}

/** The theme a stored `theme` stands for: "dark" is dark, any other value of any kind is light,
 * and none (or empty) follows the system. The editor and the information pages read it alike. */
export function themeFor(stored: unknown, systemDark: boolean): 'dark' | 'light' {
  if (followsSystemTheme(stored)) return systemDark ? 'dark' : 'light'
  return stored === 'dark' ? 'dark' : 'light'
}
