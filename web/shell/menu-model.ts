/** The menu model: every command of the interface in four groups, free of the page so that the
 * menu bar, the narrow-screen menu and their tests share one table. */
import type { Command } from '../base/features'
import { chordText } from './hotkey-match'

/** [dictionary key, action, shortcut text]; the shortcut text is only shown, never listened to. */
export type MenuRow = [string, () => void, string?]
/** A row, or null for a separator. */
export type MenuEntry = MenuRow | null

export const MENU_GROUPS = ['menu.file', 'menu.view', 'menu.tools', 'menu.help'] as const
export type MenuGroup = (typeof MENU_GROUPS)[number]
export type MenuModel = Record<MenuGroup, MenuEntry[]>

/** The key of the settings row, which the narrow menu shows as a row of its own at the end. */
export const SETTINGS_KEY = 'menu.settings'

/** The operations the rows call. Each reads the state at the moment it runs. */
export interface MenuOps {
  newTab(): void
  openFile(): void
  openUrl(): void
  save(): void
  saveAs(): void
  saveAll(): void
  importCsv(): void
  exportCsv(): void
  exportXlsx(): void
  closeTab(): void
  closeOthers(): void
  step(dir: 1 | -1): void
  splitRight(): void
  moveToNeighbour(): void
  focusNeighbour(dir: 1 | -1): void
  equalize(): void
  fullscreen(): void
  toggleTheme(): void
  compareColumns(): void
  transformToNew(): void
  copyToDialog(): void
  duplicate(): void
  schema(): void
  settings(): void
  hotkeys(): void
  /** Flushes the workspace, then navigates the whole page to `href`. */
  leaveFor(href: string): void
  checkUpdates(): void
  aboutApp(): void
  /** Runs a contributed command on the active panel. */
  runCommand(command: Command): void
}

/** A new model on every call, with a row for each of the `contributed` commands that has a place
 * in the menu; `ops` is read only when a row runs. */
export function menuModel(ops: MenuOps, contributed: readonly Command[] = []): MenuModel {
  const model: MenuModel = {
    'menu.file': [
      ['tabs.new', () => ops.newTab(), 'Ctrl+T'],
      ['menu.open', () => ops.openFile(), 'Ctrl+O'],
      ['menu.openUrl', () => ops.openUrl()],
      null,
      ['menu.save', () => ops.save(), 'Ctrl+S'],
      ['menu.saveAs', () => ops.saveAs(), 'Ctrl+Shift+S'],
      ['tabs.saveAll', () => ops.saveAll()],
      null,
      ['menu.importCsv', () => ops.importCsv()],
      ['menu.exportCsv', () => ops.exportCsv()],
      ['menu.exportXlsx', () => ops.exportXlsx()],
      null,
      ['tabs.closeTab', () => ops.closeTab(), 'Ctrl+W'],
      ['tabs.closeOthers', () => ops.closeOthers()],
    ],
    'menu.view': [
      ['tabs.next', () => ops.step(1), 'Ctrl+Tab'],
      ['tabs.prev', () => ops.step(-1), 'Ctrl+Shift+Tab'],
      null,
      ['split.right', () => ops.splitRight()],
      ['split.moveNext', () => ops.moveToNeighbour(), 'Ctrl+\\'],
      ['split.focusLeft', () => ops.focusNeighbour(-1), 'Ctrl+Alt+←'],
      ['split.focusRight', () => ops.focusNeighbour(1), 'Ctrl+Alt+→'],
      ['split.equalize', () => ops.equalize()],
      null,
      ['menu.fullscreen', () => ops.fullscreen()],
      ['menu.theme', () => ops.toggleTheme()],
    ],
    'menu.tools': [
      ['tabs.compareTabs', () => ops.compareColumns()],
      ['tabs.transformNew', () => ops.transformToNew()],
      ['tabs.copyTo', () => ops.copyToDialog()],
      ['tabs.duplicate', () => ops.duplicate()],
      null,
      ['menu.schema', () => ops.schema()],
      null,
      [SETTINGS_KEY, () => ops.settings()],
    ],
    'menu.help': [
      ['menu.hotkeys', () => ops.hotkeys(), 'Ctrl+/'],
      null,
      ['menu.about', () => ops.leaveFor('/about.html')],
      ['menu.privacy', () => ops.leaveFor('/privacy.html')],
      ['menu.licenses', () => ops.leaveFor('/licenses.html')],
      null,
      ['menu.checkUpdates', () => ops.checkUpdates()],
      ['menu.aboutApp', () => ops.aboutApp()],
    ],
  }
  for (const command of contributed) {
    const place = command.menu
    if (!place) continue
    const row: MenuRow = [place.key ?? command.key, () => ops.runCommand(command)]
    if (command.chord) row.push(chordText(command.chord))
    model[place.group] = addToSection(model[place.group], place.section, row)
  }
  return model
}

/** The entries with `row` added at the end of their section `section` (counted between
 * separators from 0); past the last section it starts a section of its own. */
function addToSection(entries: MenuEntry[], section: number, row: MenuRow): MenuEntry[] {
  let seen = 0
  for (let i = 0; i < entries.length; i++) {
    if (entries[i] !== null) continue
    if (seen === section) return [...entries.slice(0, i), row, ...entries.slice(i)]
    seen++
  }
  return seen === section ? [...entries, row] : [...entries, null, row]
}

/** A row of the narrow menu: its key and action, without the shortcut text. */
export interface NarrowRow {
  key: string
  action: () => void
}

/**
 * A group's entries as the narrow menu lists them: the settings row is left out together with
 * the separator just before it, no list starts with a separator or holds two in a row, and
 * trailing separators are dropped.
 */
export function narrowEntries(entries: readonly MenuEntry[]): (NarrowRow | null)[] {
  const out: (NarrowRow | null)[] = []
  entries.forEach((entry, i) => {
    if (entry === null) {
      const next = entries[i + 1]
      if (next && next[0] === SETTINGS_KEY) return
      if (out.length && out[out.length - 1] !== null) out.push(null)
      return
    }
    if (entry[0] === SETTINGS_KEY) return
    out.push({ key: entry[0], action: entry[1] })
  })
  while (out.length && out[out.length - 1] === null) out.pop()
  return out
}
