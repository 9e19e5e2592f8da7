import { describe, expect, it } from 'vitest'
import { matchHotkey, viewKey, type KeyContext, type KeyLike } from './hotkey-match'
import { hotkeyRows, isApplePlatform, MAIN_HOTKEYS, TAB_HOTKEYS } from './hotkey-tables'
import type { Command } from '../base/features'
import { toolCommands } from '../panels/tools'

const idle: KeyContext = { modalOpen: false, compareOn: false, fullscreen: false, escapeOwned: false, typing: false, treeOrTable: false, withinTreeOrTable: false }

const view: KeyContext = { ...idle, treeOrTable: true, withinTreeOrTable: true }
/** Inside the tree or table, in a field being edited there. */
const viewField: KeyContext = { ...idle, typing: true, withinTreeOrTable: true }

/** "Ctrl+Shift+KeyS" -> a key event; `key` is the value a Russian layout gives where it matters. */
function press(spec: string, key = ''): KeyLike {
  const parts = spec.split('+')
  const code = parts.pop()!
  return {
    code, key: key || code,
    ctrlKey: parts.includes('Ctrl'), metaKey: parts.includes('Meta'),
    altKey: parts.includes('Alt'), shiftKey: parts.includes('Shift'),
  }
}

describe('matchHotkey', () => {
  it.each([
    ['Ctrl+KeyO', 'щ', idle, 'open'],
    ['Meta+KeyO', 'щ', idle, 'open'],
    ['Ctrl+Shift+KeyO', 'Щ', idle, 'open'],
    ['Ctrl+Alt+KeyO', 'щ', idle, null],
    ['Ctrl+KeyS', 'ы', idle, 'save'],
    ['Ctrl+Shift+KeyS', 'Ы', idle, 'saveAs'],
    ['Ctrl+Alt+KeyS', 'ы', idle, null],
    ['Ctrl+Slash', '.', idle, 'hotkeys'],
    ['Ctrl+Shift+Alt+Digit7', '/', idle, 'hotkeys'],
    ['Shift+Slash', '?', idle, 'hotkeys'],
    ['Shift+Slash', '?', { ...idle, typing: true }, null],
    ['Ctrl+Shift+Slash', '?', { ...idle, typing: true }, 'hotkeys'],
    ['Alt+KeyN', 'т', { ...idle, compareOn: true }, 'nextDiff'],
    ['Alt+KeyP', 'з', { ...idle, compareOn: true }, 'prevDiff'],
    ['Alt+KeyN', 'т', idle, null],
    ['Alt+Shift+KeyN', 'Т', { ...idle, compareOn: true }, null],
    ['Shift+Alt+KeyF', 'А', idle, 'format'],
    ['Shift+Alt+KeyM', 'Ь', idle, 'compact'],
    ['Shift+Alt+KeyS', 'Ы', idle, 'smart'],
    ['Shift+Alt+KeyR', 'К', idle, 'repair'],
    ['Ctrl+Shift+Alt+KeyF', 'А', idle, null],
    ['Alt+KeyF', 'а', idle, null],
    ['Escape', 'Escape', { ...idle, fullscreen: true }, 'exitFullscreen'],
    ['Escape', 'Escape', { ...idle, fullscreen: true, escapeOwned: true }, null],
    ['Escape', 'Escape', idle, null],
    ['KeyO', 'o', idle, null],
    ['Ctrl+KeyZ', 'я', view, null],
  ] as const)('%s (key %s) -> %s', (spec, key, ctx, action) => {
    expect(matchHotkey(press(spec, key), ctx, toolCommands)?.action ?? null).toBe(action)
  })

  it('ignores every key while the modal dialog is open', () => {
    const modal = { ...idle, modalOpen: true, fullscreen: true, compareOn: true }
    for (const [spec, key] of [['Ctrl+KeyO', 'o'], ['Ctrl+KeyS', 's'], ['Shift+Slash', '?'], ['Escape', 'Escape'], ['Shift+Alt+KeyF', 'F']]) {
      expect(matchHotkey(press(spec, key), modal, toolCommands), spec).toBeNull()
    }
  })

  it('gives a contributed command only a key no shortcut of its own takes', () => {
    const taken: Command = { id: 'taken', key: 'k', chord: { code: 'KeyS', mod: true }, run: () => {} }
    const free: Command = { id: 'free', key: 'k', chord: { code: 'KeyE', mod: true, shift: false }, run: () => {} }
    expect(matchHotkey(press('Ctrl+KeyS', 'ы'), idle, [taken])?.action).toBe('save')
    expect(matchHotkey(press('Ctrl+KeyE', 'у'), idle, [taken, free])?.command).toBe(free)
    expect(matchHotkey(press('Ctrl+Shift+KeyE', 'У'), idle, [free])).toBeNull()
    expect(matchHotkey(press('Ctrl+KeyE', 'у'), { ...idle, modalOpen: true }, [free])).toBeNull()
  })

  it('leaves the default of Escape alone and prevents it for the others', () => {
    expect(matchHotkey(press('Escape', 'Escape'), { ...idle, fullscreen: true })?.prevent).toBe(false)
    expect(matchHotkey(press('Ctrl+KeyS', 's'), idle)?.prevent).toBe(true)
  })
})

describe('viewKey', () => {
  it.each([
    // A Russian layout: the component hears the Latin letter of the physical key.
    ['Ctrl+KeyZ', 'я', 'z', view],
    ['Ctrl+Shift+KeyZ', 'Я', 'Shift+Z', view],
    ['Meta+KeyZ', 'я', 'z', view],
    ...(['KeyA', 'KeyC', 'KeyD', 'KeyF', 'KeyH', 'KeyQ', 'KeyX'] as const).map((code) => [`Ctrl+${code}`, 'ё', code.slice(3).toLowerCase(), view] as const),
    ['Ctrl+Shift+KeyC', 'С', 'Shift+C', view],
    ['Ctrl+Shift+KeyX', 'Ч', 'Shift+X', view],
    ['Ctrl+KeyF', 'а', 'f', viewField],
    // A Latin layout, whatever its letters' places: the component reads the key as it is.
    ['Ctrl+KeyZ', 'z', null, view],
    ['Ctrl+Shift+KeyZ', 'Z', null, view],
    ['Ctrl+KeyY', 'z', null, view],
    ['Ctrl+KeyZ', 'y', 'Shift+Z', view],
    ['Ctrl+KeyQ', 'a', null, view],
    // Not the component's: plain letters type a value; Alt, the page's own letters, other places.
    ['KeyZ', 'я', null, view],
    ['Shift+KeyZ', 'Я', null, view],
    ['Ctrl+Alt+KeyZ', 'я', null, view],
    ['Ctrl+KeyW', 'ц', null, view],
    ['Ctrl+KeyT', 'е', null, view],
    ['Ctrl+KeyV', 'м', null, view],
    ['Ctrl+KeyZ', 'я', null, idle],
    ['Ctrl+KeyZ', 'я', null, { ...view, modalOpen: true }],
    // Ctrl+Y redoes in the view itself as Ctrl+Shift+Z does; a field has its own redo.
    ['Ctrl+KeyY', 'н', 'Shift+Z', view],
    ['Meta+KeyY', 'y', 'Shift+Z', view],
    ['Ctrl+KeyY', 'y', null, idle],
    ['Ctrl+KeyY', 'y', null, viewField],
    ['Ctrl+Shift+KeyY', 'Y', null, view],
    ['Ctrl+Alt+KeyY', 'y', null, view],
  ] as const)('%s (key %s) -> %s', (spec, key, heard, ctx) => {
    const got = viewKey(press(spec, key), ctx)
    expect(got && (got.shiftKey ? 'Shift+' : '') + got.key).toBe(heard)
  })
})

describe('hotkey tables', () => {
  it('list 14 tab rows, then 24 main rows, in both languages', () => {
    for (const lang of ['ru', 'en'] as const) {
      expect(TAB_HOTKEYS[lang]).toHaveLength(14)
      const rows = hotkeyRows(lang, false, toolCommands)
      expect(rows).toHaveLength(14 + 24)
      expect(rows[0]).toEqual(TAB_HOTKEYS[lang][0])
      expect(rows[14]).toEqual(MAIN_HOTKEYS[lang][0])
    }
    expect(hotkeyRows('en', false, toolCommands)[22]).toEqual(['Ctrl+/ or ?', 'Keyboard shortcuts'])
    expect(hotkeyRows('ru', false, toolCommands)[22]).toEqual(['Ctrl+/ или ?', 'Окно горячих клавиш'])
  })

  it.each([
    ['ru', ['Форматировать', 'Компактно', 'Умное форматирование', 'Исправить автоматически'], 'Следующее / предыдущее различие (в режиме сравнения)'],
    ['en', ['Format', 'Compact', 'Smart format', 'Repair'], 'Next / previous difference (compare mode)'],
  ] as const)('list the JSON tools\' keys after Escape and before the compare keys (%s)', (lang, texts, next) => {
    const rows = hotkeyRows(lang, false, toolCommands)
    const at = rows.findIndex(([keys]) => keys === 'Esc') + 1
    expect(rows.slice(at, at + 5)).toEqual([
      ['Shift+Alt+F', texts[0]], ['Shift+Alt+M', texts[1]], ['Shift+Alt+S', texts[2]], ['Shift+Alt+R', texts[3]],
      ['Alt+N / Alt+P', next],
    ])
  })

  it('use ⌘ and ⌥ on Apple platforms', () => {
    const keys = hotkeyRows('en', true, toolCommands).map((r) => r[0])
    expect(keys).toContain('⌘+Shift+S')
    expect(keys).toContain('Shift+⌥+F')
    expect(keys).toContain('⌘+⌥+← / →')
    expect(keys.some((k) => /Ctrl|Alt/.test(k))).toBe(false)
  })

  it.each([
    ['MacIntel', true], ['iPhone', true], ['iPad', true], ['Win32', false], ['Linux x86_64', false], ['', false],
  ])('platform %s is Apple: %s', (platform, apple) => {
    expect(isApplePlatform(platform)).toBe(apple)
  })
})
