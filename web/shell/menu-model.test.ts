import { describe, expect, it, vi } from 'vitest'
import { MENU_GROUPS, menuModel, narrowEntries, type MenuEntry, type MenuGroup, type MenuOps } from './menu-model'
import type { Command } from '../base/features'

function recordingOps() {
  const calls: unknown[][] = []
  const ops = new Proxy({}, {
    get: (_t, name) => (...args: unknown[]) => { calls.push([name, ...args]) },
  }) as MenuOps
  return { ops, calls }
}

/** A command with a menu row (under a key of its own) and a key. */
const contributed = (group: MenuGroup, section: number): Command => ({
  id: 'x', key: 'x.button', menu: { group, section, key: 'x.row' }, chord: { code: 'KeyE', mod: true, shift: true }, run: () => {},
})

const keysOf = (entries: readonly (MenuEntry | { key: string } | null)[]) =>
  entries.map((e) => (e === null ? '—' : Array.isArray(e) ? e[0] : (e as { key: string }).key))

describe('menuModel', () => {
  it('has the four groups in order; each row calls exactly one operation, and no two rows the same', () => {
    const { ops, calls } = recordingOps()
    const model = menuModel(ops, [contributed('menu.tools', 0)])
    expect(Object.keys(model)).toEqual([...MENU_GROUPS])
    const rowOf = new Map<string, string>()
    for (const group of MENU_GROUPS) {
      for (const entry of model[group]) {
        if (!entry) continue
        calls.length = 0
        entry[1]()
        expect(calls, entry[0]).toHaveLength(1)
        const call = JSON.stringify(calls[0])
        expect(rowOf.get(call), `${entry[0]} calls what another row calls`).toBeUndefined()
        rowOf.set(call, entry[0])
      }
    }
  })

  it.each([
    ['menu.tools', 0, ['tabs.compareTabs', 'tabs.transformNew', 'tabs.copyTo', 'tabs.duplicate', 'x.row', '—', 'menu.schema', '—', 'menu.settings']],
    ['menu.tools', 2, ['tabs.compareTabs', 'tabs.transformNew', 'tabs.copyTo', 'tabs.duplicate', '—', 'menu.schema', '—', 'menu.settings', 'x.row']],
    ['menu.help', 3, ['menu.hotkeys', '—', 'menu.about', 'menu.privacy', 'menu.licenses', '—', 'menu.checkUpdates', 'menu.aboutApp', '—', 'x.row']],
  ] as const)('adds a contributed row to %s at the end of section %i (or after the last)', (group, section, keys) => {
    const { ops, calls } = recordingOps()
    const command = contributed(group, section)
    const entries = menuModel(ops, [command])[group]
    expect(keysOf(entries)).toEqual(keys)
    const row = entries.find((e) => e?.[0] === 'x.row')!
    expect(row[2]).toBe('Ctrl+Shift+E')
    row[1]()
    expect(calls).toEqual([['runCommand', command]])
  })

  it('reads the operations only when a row runs, and builds a new model on each call', () => {
    const later = { hotkeys: vi.fn() }
    const ops = { get hotkeys() { return later.hotkeys } } as unknown as MenuOps
    const a = menuModel(ops)
    later.hotkeys = vi.fn()
    a['menu.help'][0]![1]()
    expect(later.hotkeys).toHaveBeenCalledOnce()
    expect(menuModel(ops)).not.toBe(a)
  })

  it('shows shortcut texts on the rows that have keys', () => {
    const shortcuts = Object.fromEntries(MENU_GROUPS.flatMap((g) => menuModel(recordingOps().ops)[g])
      .filter((e): e is NonNullable<MenuEntry> => Boolean(e?.[2])).map((e) => [e[0], e[2]]))
    expect(shortcuts).toEqual({
      'tabs.new': 'Ctrl+T', 'menu.open': 'Ctrl+O', 'menu.save': 'Ctrl+S', 'menu.saveAs': 'Ctrl+Shift+S',
      'tabs.closeTab': 'Ctrl+W', 'tabs.next': 'Ctrl+Tab', 'tabs.prev': 'Ctrl+Shift+Tab',
      'split.moveNext': 'Ctrl+\\', 'split.focusLeft': 'Ctrl+Alt+←', 'split.focusRight': 'Ctrl+Alt+→',
      'menu.hotkeys': 'Ctrl+/',
    })
  })
})

describe('narrowEntries', () => {
  const row = (key: string): MenuEntry => [key, () => {}]
  it.each([
    ['drops the settings row with the separator before it', [row('a'), null, row('menu.settings')], ['a']],
    ['no leading separator', [null, row('a')], ['a']],
    ['no two separators in a row', [row('a'), null, null, row('b')], ['a', '—', 'b']],
    ['no trailing separator', [row('a'), null], ['a']],
    ['settings first, then a separator', [row('menu.settings'), null, row('a')], ['a']],
    ['keeps separators between rows', [row('a'), null, row('b'), null, row('c')], ['a', '—', 'b', '—', 'c']],
  ])('%s', (_name, entries, expected) => {
    expect(keysOf(narrowEntries(entries))).toEqual(expected)
  })

  it('leaves the Tools group ending with the schema row', () => {
    const tools = narrowEntries(menuModel(recordingOps().ops)['menu.tools'])
    expect(keysOf(tools)).toEqual(['tabs.compareTabs', 'tabs.transformNew', 'tabs.copyTo', 'tabs.duplicate', '—', 'menu.schema'])
  })
})
