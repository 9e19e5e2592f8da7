/** The menu bar and the narrow-screen menu, both built from the one menu model. */
import { h } from './dom'
import { icons } from './icons'
import { showDropdown } from './dropdown'
import { toast } from './toast'
import { toggleTheme } from './theme'
import { hotkeysDialog } from './hotkeys-dialog'
import { settingsDialog } from './settings-dialog'
import { ui } from './settings'
import { getTabs, getDesktop } from './startup'
import { createMobileMenu, menuIcons, menuRow, menuSection, menuSeparator, type MobileMenuHandle } from './kit'
import { MENU_GROUPS, SETTINGS_KEY, menuModel as modelOf, narrowEntries, type MenuModel, type MenuOps } from './menu-model'
import { t, onLanguageSwitch } from '../i18n/i18n'
import { activePanel, panels, toggleFullscreen, type Panel } from '../panels/panel'
import { wiring } from '../panels/wiring'

const GROUP_ICONS = {
  'menu.file': menuIcons.file,
  'menu.view': menuIcons.view,
  'menu.tools': menuIcons.tools,
  'menu.help': menuIcons.help,
} as const

function report(result: unknown): void {
  // Operations report their own failures; a rejected promise must still not go unhandled.
  if (result instanceof Promise) result.catch((err) => console.error(err))
}

/** Calls a tab workspace operation when the workspace offers it; until then the row does nothing. */
function tabsOp(name: string, ...args: unknown[]): unknown {
  const api = getTabs()
  const fn = api?.[name]
  return typeof fn === 'function' ? (fn as (...a: unknown[]) => unknown).apply(api, args) : undefined
}

function withPanel(fn: (p: Panel) => unknown): void {
  const panel = activePanel()
  if (panel) report(fn(panel))
}

/** The current tab's id, or null while there is none. */
function currentTab(): string | null {
  const id: unknown = getTabs()?.current()
  return typeof id === 'string' ? id : null
}

function withCurrentTab(name: string): void {
  const id = currentTab()
  if (id !== null) report(tabsOp(name, id))
}

/** Every dirty tab, in the workspace's tab order (the open panels when it has no order yet). */
function dirtyInOrder(): Panel[] {
  const order = tabsOp('order')
  const ids = Array.isArray(order) ? order as string[] : Object.keys(panels)
  return ids.map((id) => (Object.hasOwn(panels, id) ? panels[id] : undefined))
    .filter((p): p is Panel => Boolean(p?.dirty))
}

/** Flushes the workspace (for a bounded time), then leaves for an information page whether the
 * flush worked or not. */
async function leaveFor(href: string): Promise<void> {
  const tabs = getTabs()
  if (tabs?.leave) return tabs.leave(href)
  try {
    await tabs?.flush()
  } catch (err) {
    console.error(err)
  }
  window.location.assign(href)
}

const ops: MenuOps = {
  newTab: () => report(tabsOp('newTab')),
  openFile: () => report(wiring.openFileDialog(activePanel()?.side ?? ui.active)),
  openUrl: () => report(wiring.openUrlDialog()),
  save: () => withPanel((p) => wiring.quickSave(p)),
  saveAs: () => withPanel((p) => wiring.saveAsDialog(p)),
  saveAll: () => report(tabsOp('saveAll', dirtyInOrder())),
  importCsv: () => report(wiring.csvImportDialog()),
  exportCsv: () => withPanel((p) => wiring.csvExportDialog(p)),
  exportXlsx: () => withPanel((p) => wiring.xlsxExportDialog(p)),
  closeTab: () => withCurrentTab('closeTab'),
  closeOthers: () => withCurrentTab('closeOthers'),
  step: (dir) => report(tabsOp('step', dir)),
  splitRight: () => {
    const id = currentTab()
    if (id !== null) report(tabsOp('moveTab', id, 'new'))
  },
  moveToNeighbour: () => report(tabsOp('moveToNeighbour')),
  focusNeighbour: (dir) => report(tabsOp('focusNeighbour', dir)),
  equalize: () => report(tabsOp('equalize')),
  fullscreen: () => withPanel((p) => toggleFullscreen(p)),
  toggleTheme: () => toggleTheme(),
  compareColumns: () => {
    if (wiring.compareOn()) wiring.toggleCompare(false)
    else report(tabsOp('compareDefault'))
  },
  transformToNew: () => withPanel((p) => tabsOp('transformToNew', p)),
  copyToDialog: () => withPanel((p) => tabsOp('copyToDialog', p)),
  duplicate: () => withCurrentTab('duplicate'),
  schema: () => withPanel((p) => wiring.schemaDialog(p)),
  settings: () => {
    settingsDialog()
  },
  hotkeys: () => {
    hotkeysDialog()
  },
  leaveFor: (href) => void leaveFor(href),
  checkUpdates: () => {
    const desktop = getDesktop()
    if (desktop) report(desktop.checkUpdates({ manual: true }))
    else toast(t('upd.none', { v: '' }))
  },
  aboutApp: () => report(getDesktop()?.about()),
}

/** The four groups with their rows; built anew on every call. */
export function menuModel(): MenuModel {
  return modelOf(ops)
}

/** Fills the menu bar `mainmenu`: one dropdown button per group and the settings button. */
export function buildMenuBar(): void {
  const nav = document.getElementById('mainmenu')
  if (!nav) return
  nav.replaceChildren()
  const model = menuModel()
  for (const group of MENU_GROUPS) {
    const btn = h('button', {
      type: 'button', class: 'menu-btn', 'aria-haspopup': 'menu', 'aria-expanded': 'false', 'data-i18n': group,
    }, t(group))
    btn.addEventListener('click', () => showDropdown(btn, model[group], { align: 'left' }))
    nav.append(btn)
  }
  nav.append(h('button', {
    type: 'button', class: 'menu-btn icon', 'data-i18n-title': SETTINGS_KEY, title: t(SETTINGS_KEY),
    'aria-label': t(SETTINGS_KEY), html: icons.settings, onclick: () => settingsDialog(),
  }))
}

/** The content of the mobile menu: a closed section per group, then the settings row. */
export function buildNarrowMenu(): DocumentFragment {
  const model = menuModel()
  const frag = document.createDocumentFragment()
  for (const group of MENU_GROUPS) {
    const items = narrowEntries(model[group]).map((row) =>
      row === null ? null : menuRow({ label: t(row.key), onClick: () => setTimeout(row.action, 0) }))
    frag.append(menuSection({ label: t(group), icon: GROUP_ICONS[group], items, id: group }))
  }
  frag.append(menuSeparator(), menuRow({
    label: t(SETTINGS_KEY).replace(/…$/, ''), icon: menuIcons.settings, id: 'mm-settings',
    onClick: () => setTimeout(() => settingsDialog(), 0),
  }))
  return frag
}

let mobileMenu: MobileMenuHandle | null = null

/** Creates the mobile menu on the hamburger button; a language switch rebuilds its open sheet. */
export function startMobileMenu(): MobileMenuHandle | null {
  const button = document.getElementById('hamburger')
  const header = document.querySelector<HTMLElement>('.topbar')
  if (!button || !header) return null
  mobileMenu = createMobileMenu({ button, header, build: buildNarrowMenu, label: t('menu.main') })
  const handle = mobileMenu
  onLanguageSwitch('mobileMenu', () => handle.rebuild())
  return handle
}

/** The mobile menu's handle once start-up has created it. */
export function getMobileMenu(): MobileMenuHandle | null {
  return mobileMenu
}
