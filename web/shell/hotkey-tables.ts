/** The two hotkey tables of the hotkeys dialog, in Russian and English. They are only shown; the
 * keys themselves are served by the shortcut listeners. */
import { dictionary, type Lang } from '../i18n/dictionary'
import type { Command } from '../base/features'
import { chordText } from './hotkey-match'

/** [key text, description] */
export type HotkeyRow = readonly [string, string]

/** Where the keys of the contributed commands are listed, in their order. */
export const COMMAND_KEYS = 'command keys'
export type HotkeyEntry = HotkeyRow | typeof COMMAND_KEYS

/** The tab workspace's keys, shown first. */
export const TAB_HOTKEYS: Readonly<Record<Lang, readonly HotkeyRow[]>> = {
  ru: [
    ['Ctrl+T / Ctrl+N', 'Новая вкладка'],
    ['Ctrl+W', 'Закрыть вкладку'],
    ['Ctrl+Tab / Ctrl+Shift+Tab', 'Следующая / предыдущая вкладка'],
    ['Ctrl+PageDown / Ctrl+PageUp', 'Следующая / предыдущая вкладка'],
    ['Ctrl+1 … Ctrl+8', 'Перейти к вкладке по номеру'],
    ['Ctrl+9', 'Последняя вкладка'],
    ['F2 / двойной клик по имени', 'Переименовать вкладку'],
    ['Средняя кнопка мыши', 'Закрыть вкладку'],
    ['Ctrl+\\', 'Переместить вкладку в соседнюю колонку (до трёх колонок)'],
    ['Ctrl+Alt+← / →', 'Колонка слева / справа'],
    ['Перетащить вкладку к правому краю', 'Новая колонка'],
    ['Shift+щелчок по стрелке между колонками', 'Скопировать в новую вкладку соседней колонки'],
    ['Двойной щелчок по границе колонок', 'Выровнять ширину'],
    ['F8 / Shift+F8', 'Следующее / предыдущее различие (сравнение)'],
  ],
  en: [
    ['Ctrl+T / Ctrl+N', 'New tab'],
    ['Ctrl+W', 'Close tab'],
    ['Ctrl+Tab / Ctrl+Shift+Tab', 'Next / previous tab'],
    ['Ctrl+PageDown / Ctrl+PageUp', 'Next / previous tab'],
    ['Ctrl+1 … Ctrl+8', 'Go to tab by number'],
    ['Ctrl+9', 'Last tab'],
    ['F2 / double click on the name', 'Rename tab'],
    ['Middle mouse button', 'Close tab'],
    ['Ctrl+\\', 'Move tab to the neighbouring column (up to three columns)'],
    ['Ctrl+Alt+← / →', 'Column on the left / right'],
    ['Drag a tab to the right edge', 'New column'],
    ['Shift+click on an arrow between columns', 'Copy into a new tab of the neighbouring column'],
    ['Double-click on a column border', 'Equalize widths'],
    ['F8 / Shift+F8', 'Next / previous difference (compare)'],
  ],
}

/** The main keys, many of them the editor component's own. */
export const MAIN_HOTKEYS: Readonly<Record<Lang, readonly HotkeyEntry[]>> = {
  ru: [
    ['Ctrl+O', 'Открыть файл с диска'],
    ['Ctrl+S', 'Сохранить на диск'],
    ['Ctrl+Shift+S', 'Сохранить как…'],
    ['Ctrl+Z', 'Отменить'],
    ['Ctrl+Shift+Z / Ctrl+Y', 'Повторить'],
    ['Ctrl+F', 'Поиск'],
    ['Ctrl+H', 'Поиск и замена'],
    ['Enter / Shift+Enter', 'Следующее / предыдущее совпадение (в поле поиска)'],
    ['Ctrl+/ или ?', 'Окно горячих клавиш'],
    ['Esc', 'Закрыть диалог / выйти из полноэкранного режима'],
    COMMAND_KEYS,
    ['Alt+N / Alt+P', 'Следующее / предыдущее различие (в режиме сравнения)'],
    ['↑ ↓ ← →', 'Дерево: перемещение по узлам'],
    ['Shift+стрелки', 'Дерево: множественное выделение'],
    ['Enter / двойной клик', 'Дерево и таблица: редактировать ключ или значение'],
    ['Ctrl+X / C / V', 'Вырезать / копировать / вставить'],
    ['Ctrl+Shift+C', 'Копировать компактно'],
    ['Delete', 'Удалить выделенное'],
    ['Ctrl+D', 'Дублировать'],
    ['Ctrl+Click / Ctrl+Enter', 'Открыть ссылку из значения'],
    ['Ctrl+Shift+[ / ]', 'Текст: свернуть / развернуть блок'],
  ],
  en: [
    ['Ctrl+O', 'Open file from disk'],
    ['Ctrl+S', 'Save to disk'],
    ['Ctrl+Shift+S', 'Save as…'],
    ['Ctrl+Z', 'Undo'],
    ['Ctrl+Shift+Z / Ctrl+Y', 'Redo'],
    ['Ctrl+F', 'Find'],
    ['Ctrl+H', 'Find and replace'],
    ['Enter / Shift+Enter', 'Next / previous match (in search box)'],
    ['Ctrl+/ or ?', 'Keyboard shortcuts'],
    ['Esc', 'Close dialog / exit full screen'],
    COMMAND_KEYS,
    ['Alt+N / Alt+P', 'Next / previous difference (compare mode)'],
    ['↑ ↓ ← →', 'Tree: move between nodes'],
    ['Shift+arrows', 'Tree: multi-select'],
    ['Enter / double click', 'Tree and table: edit key or value'],
    ['Ctrl+X / C / V', 'Cut / copy / paste'],
    ['Ctrl+Shift+C', 'Copy compact'],
    ['Delete', 'Remove selection'],
    ['Ctrl+D', 'Duplicate'],
    ['Ctrl+Click / Ctrl+Enter', 'Open link in value'],
    ['Ctrl+Shift+[ / ]', 'Text: fold / unfold block'],
  ],
}

/** True for the platform texts of Apple systems, whose keyboards carry ⌘ and ⌥. */
export function isApplePlatform(platform: string): boolean {
  return /Mac|iPhone|iPad/.test(platform)
}

/** The rows of the hotkeys dialog: the tab table, then the main table with the keys of `commands`
 * in it, with Apple's key symbols. */
export function hotkeyRows(lang: Lang, apple: boolean, commands: readonly Command[] = []): HotkeyRow[] {
  const texts = dictionary[lang]
  const text = (key: string) => (Object.hasOwn(texts, key) ? texts[key] : key)
  const keyed = commands.flatMap((c): HotkeyRow[] => (c.chord ? [[chordText(c.chord), text(c.helpKey ?? c.key)]] : []))
  const rows = [...TAB_HOTKEYS[lang], ...MAIN_HOTKEYS[lang].flatMap((row) => row === COMMAND_KEYS ? keyed : [row])]
  if (!apple) return rows
  return rows.map(([keys, text]) => [keys.replaceAll('Ctrl', '⌘').replaceAll('Alt', '⌥'), text] as const)
}
