/** The menu bar and the narrow-screen menu, both built from the one menu model. */
import { h } from '../kit/dom'
import { icons } from '../kit/icons'
import { showDropdown } from '../kit/dropdown'
import { report, toast } from '../kit/toast'
import { toggleTheme } from './theme'
import { hotkeysDialog } from './hotkeys-dialog'
import { settingsDialog } from './settings-dialog'
import { ui } from '../base/settings'
import { contributedCommands, feature, optionalFeature } from '../base/features'
import { createMobileMenu, menuIcons, menuRow, menuSection, menuSeparator, type MobileMenuHandle } from '../kit/kit'
import { MENU_GROUPS, SETTINGS_KEY, menuModel as modelOf, narrowEntries, type MenuModel, type MenuOps } from './menu-model'
import { t } from '../i18n/i18n'
import { activePanel, panels, settleEditors, toggleFullscreen, type Panel } from '../panels/panel'
import type { TabsApi } from '../base/context'

const GROUP_ICONS = {
  'menu.file': menuIcons.file,
  'menu.view': menuIcons.view,
  'menu.tools': menuIcons.tools,
  'menu.help': menuIcons.help,
} as const

function withPanel(fn: (p: Panel) => unknown): void {
  const panel = activePanel()
  if (panel) report(() => fn(panel))
}

/** Runs a workspace operation on the current tab, if there is one. */
function withCurrentTab(fn: (tabs: TabsApi, id: string) => unknown): void {
  report(() => {
    const tabs = feature('tabs')
    const id = tabs.current()
    return id === null ? undefined : fn(tabs, id)
  })
}

/** Every dirty tab, in the workspace's tab order, counting typing the editors have not reported yet. */
function dirtyInOrder(tabs: TabsApi): Panel[] {
  settleEditors()
  return tabs.order().map((id) => (Object.hasOwn(panels, id) ? panels[id] : undefined))
    .filter((p): p is Panel => Boolean(p?.dirty))
}

/** Flushes the workspace (for a bounded time), then leaves for an information page whether the
 * flush worked or not. */
async function leaveFor(href: string): Promise<void> {
  const tabs = optionalFeature('tabs')
  if (tabs) return tabs.leave(href)
  window.location.assign(href)
}

const tabs = () => feature('tabs')

const ops: MenuOps = {
  newTab: () => report(() => tabs().newTab()),
  openFile: () => report(() => feature('exchange').openFileDialog(activePanel()?.side ?? ui.active)),
  openUrl: () => report(() => feature('exchange').openUrlDialog()),
  save: () => withPanel((p) => feature('exchange').quickSave(p)),
  saveAs: () => withPanel((p) => feature('exchange').saveAsDialog(p)),
  saveAll: () => report(() => tabs().saveAll(dirtyInOrder(tabs()))),
  importCsv: () => report(() => feature('exchange').csvImportDialog()),
  exportCsv: () => withPanel((p) => feature('exchange').csvExportDialog(p)),
  exportXlsx: () => withPanel((p) => feature('exchange').xlsxExportDialog(p)),
  closeTab: () => withCurrentTab((ws, id) => ws.closeTab(id)),
  closeOthers: () => withCurrentTab((ws, id) => ws.closeOthers(id)),
  step: (dir) => report(() => tabs().step(dir)),
  splitRight: () => withCurrentTab((ws, id) => ws.moveToNewColumn(id)),
  moveToNeighbour: () => report(() => tabs().moveToNeighbour()),
  focusNeighbour: (dir) => report(() => tabs().focusNeighbour(dir)),
  equalize: () => report(() => tabs().equalize()),
  fullscreen: () => withPanel((p) => toggleFullscreen(p)),
  toggleTheme: () => toggleTheme(),
  compareColumns: () => report(() => feature('compare').toggle()),
  transformToNew: () => withPanel((p) => tabs().transformToNew(p)),
  copyToDialog: () => withPanel((p) => tabs().copyToDialog(p)),
  duplicate: () => withCurrentTab((ws, id) => ws.duplicate(id)),
  schema: () => withPanel((p) => feature('schema').schemaDialog(p)),
  settings: () => {
    settingsDialog()
  },
  hotkeys: () => {
    hotkeysDialog()
  },
  leaveFor: (href) => void leaveFor(href),
  checkUpdates: () => {
    const desktop = optionalFeature('desktop')
    if (desktop) report(() => desktop.checkUpdates({ manual: true }))
    else toast(t('upd.none', { v: '' }))
  },
  // Outside the host there is no program to tell about: the row does nothing.
  aboutApp: () => report(() => optionalFeature('desktop')?.about()),
  runCommand: (command) => withPanel((p) => command.run(p)),
}

/** The four groups with their rows and those of the contributed commands; built anew on every call. */
export function menuModel(): MenuModel {
  return modelOf(ops, contributedCommands())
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
  return mobileMenu
}

/** The mobile menu's handle once start-up has created it. */
export function getMobileMenu(): MobileMenuHandle | null {
  return mobileMenu
}
