// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createBridge, fileNameOf, folderOf, saveFilters, windowTitle } from './bridge'
import { loadedText, LOADED_TOAST_MAX_NAMES, READ_AHEAD_FILES } from '../panels/open-batch'
import type { ShellApi, FileDropEvent } from './shell-api'
import { takeSaveTurn } from '../panels/save-turn'
import { TREE_MAX_DEPTH } from '../json/depth'

describe('path and title rules', () => {
  it.each([
    [['a.json'], 'Loaded: a.json'],
    [['a.json', 'b.json'], 'Loaded: a.json, b.json'],
    [['1', '2', '3', '4', '5'], 'Loaded: 1, 2, 3, 4, 5'],
    [['1', '2', '3', '4', '5', '6', '7'], 'Loaded: 1, 2, 3, 4, 5 and 2 more'],
  ])('the Loaded toast of %o reads %s', (names, text) => {
    const en: Record<string, string> = { 'toast.loaded': 'Loaded: {name}', 'toast.loadedMore': ' and {n} more' }
    const t = (k: string, v: Record<string, string | number> = {}) => en[k].replace(/\{(\w+)\}/g, (_, p) => String(v[p]))
    expect(LOADED_TOAST_MAX_NAMES).toBe(5)
    expect(loadedText(names, t)).toBe(text)
  })

  it.each([
    ['D:\\work\\a.json', 'a.json', 'D:\\work\\'],
    ['/home/u/b.json', 'b.json', '/home/u/'],
    ['c.json', 'c.json', ''],
    ['D:\\work\\', '', 'D:\\work\\'],
    ['a/b\\c.json', 'c.json', 'a/b\\'],
    // Bytes of no character, as the host writes them, show as U+FFFD; the folder keeps them.
    ['/w\uEFE9/caf\uEFE9.json', 'caf\uFFFD.json', '/w\uEFE9/'],
  ])('%s -> name %s, folder %s', (path, name, folder) => {
    expect(fileNameOf(path)).toBe(name)
    expect(folderOf(path)).toBe(folder)
  })

  it.each([
    [{ dirty: false, path: undefined, name: 'x.json' }, 'x.json — Velmor'],
    [{ dirty: true, path: undefined, name: 'a.json' }, '● a.json — Velmor'],
    [{ dirty: false, path: 'D:\\w\\f.json', name: 'other' }, 'f.json — Velmor'],
    [{ dirty: false, path: 'D:\\w\\', name: 'n' }, 'document.json — Velmor'],
    [{ dirty: false, path: undefined, name: '' }, 'document.json — Velmor'],
    [undefined, 'document.json — Velmor'],
  ])('%o -> %s', (panel, title) => expect(windowTitle(panel as any)).toBe(title))

  it('the all-files label follows the page language; exports keep their own filter', () => {
    document.documentElement.lang = 'ru'
    expect(saveFilters('a.json', true).map((f) => f.name)).toEqual(['JSON', 'Все файлы'])
    document.documentElement.lang = 'en'
    expect(saveFilters('a.json', true).map((f) => f.name)).toEqual(['JSON', 'All files'])
    expect(saveFilters('x.csv', true).map((f) => f.name)).toEqual(['JSON', 'All files'])
    expect(saveFilters('x.csv', false).map((f) => f.name)).toEqual(['CSV / TSV'])
    expect(saveFilters('x.xlsx', false).map((f) => f.extensions)).toEqual([['xlsx']])
  })
})

function fakeShell(files: Record<string, string>, extra: Partial<ShellApi> = {}) {
  const written: Record<string, string> = {}
  let drop: ((ev: FileDropEvent) => void) | undefined
  const shell: ShellApi = {
    invokeHostCommand: vi.fn(async (name: string) => (name === 'take_open_files' ? Object.keys(files).filter((k) => k.startsWith('start/')) : null)) as any,
    listenHostEvent: vi.fn(async () => () => {}),
    showOpenDialog: vi.fn(async () => null),
    showSaveDialog: vi.fn(async (o) => o.defaultPath),
    readFileBytes: vi.fn(async (p: string) => {
      if (!(p in files)) throw new Error('not found: ' + p)
      return new TextEncoder().encode(files[p])
    }),
    writeFileBytes: vi.fn(async () => {}),
    writeFileText: vi.fn(async (p: string, t: string) => { written[p] = t }),
    setWindowTitle: vi.fn(async () => {}),
    closeRequested: vi.fn(async () => () => {}),
    fileDropEvent: vi.fn(async (h) => { drop = h; return () => {} }),
    getAppVersion: vi.fn(async () => '1.2.3'),
    checkForUpdate: vi.fn(async () => null),
    restartApp: vi.fn(async () => {}),
    // As the host does for a file it does not decode itself.
    readFileText: vi.fn(async (p: string, decode: (b: Uint8Array) => string) => decode(await shell.readFileBytes(p))),
    // As the host does for a file it does not decode itself: how deep it nests is not known.
    readDocument: vi.fn(async (p: string, decode: (b: Uint8Array) => string) => ({ text: decode(await shell.readFileBytes(p)) })),
    ...extra,
  }
  return { shell, written, drop: (ev: FileDropEvent) => drop?.(ev) }
}

function fakeContext() {
  const opened: any[] = []
  // Each batch: the names added to it, and when it ended.
  const batches: string[][] = []
  const ends = vi.fn()
  const toasts: [string, any][] = []
  const ctx: any = {
    panels: {}, ui: { names: {} }, t: (k: string, v?: any) => (v?.name ? `${k}:${v.name}` : k),
    toast: (m: string, o: any) => toasts.push([m, o]),
    decodeText: (b: Uint8Array) => new TextDecoder().decode(b),
    isCsvName: (n: string) => /\.(csv|tsv)$/i.test(n),
    csvImportDialog: vi.fn(), updateNameEl: vi.fn(), saveUi: vi.fn(), activePanel: () => undefined,
    // The document's own rule, as the page has it: clean only when nothing was edited meanwhile.
    editedMeanwhile: false,
    beginSave: vi.fn((p: any) => {
      const edits = p.edits ?? 0
      const landed = takeSaveTurn(p)
      return () => {
        if (!landed() || ctx.editedMeanwhile || (p.edits ?? 0) !== edits) return false
        p.dirty = false
        return true
      }
    }),
    tabs: {
      openBatch: vi.fn(() => {
        const names: string[] = []
        batches.push(names)
        return { add: (doc: any) => { opened.push(doc); names.push(doc.name); return {} }, end: () => { ends(); return names } }
      }), changed: vi.fn(), persist: vi.fn(() => true), focusAt: vi.fn(), confirmQuit: vi.fn(async () => true) },
  }
  return { ctx, opened, toasts, batches, ends }
}

describe('createBridge', () => {
  beforeEach(() => { vi.useFakeTimers() })

  it('opens the start-up files in order; a failing path is reported and the next one follows', async () => {
    const { shell } = fakeShell({ 'start/a.json': '{"a":1}', 'start/t.csv': 'x,y', 'start/b.json': '[1]' })
    ;(shell.invokeHostCommand as any).mockImplementation(async (name: string) => name === 'take_open_files' ? ['start/a.json', 'start/missing.json', 'start/t.csv', 'start/b.json'] : null)
    const { ctx, opened, toasts, batches, ends } = fakeContext()
    await createBridge(ctx, shell)
    expect(opened.map((d) => d.path)).toEqual(['start/a.json', 'start/b.json'])
    expect(opened[0]).toEqual({ text: '{"a":1}', name: 'a.json', path: 'start/a.json' })
    expect(ctx.csvImportDialog).toHaveBeenCalledWith(expect.objectContaining({ target: 'new', name: 't.csv', mode: 'table' }))
    expect(toasts.find(([, o]) => o.type === 'error')?.[0]).toBe('not found: start/missing.json')
    expect(toasts.find(([, o]) => o.type === 'error')?.[1].timeout).toBe(8000)
    // The CSV file's dialog comes after the document named before it, in a batch of its own.
    expect(batches).toEqual([['a.json'], ['b.json']])
    expect(ends.mock.invocationCallOrder[0]).toBeLessThan(ctx.csvImportDialog.mock.invocationCallOrder[0])
    expect(toasts.filter(([, o]) => o.type === 'info').map(([m]) => m)).toEqual(['toast.loaded:a.json', 'toast.loaded:b.json'])
  })

  it('a file opens with how deep it nests where the host found out, asked about the tree\'s limit', async () => {
    const { shell } = fakeShell({ 'start/deep.json': '[[1]]', 'start/flat.json': '[1]' }, {
      readDocument: vi.fn(async (p: string, _decode: unknown, limit: number) => ({ text: p, tooDeep: limit === TREE_MAX_DEPTH && p.includes('deep') })),
    })
    ;(shell.invokeHostCommand as any).mockImplementation(async (name: string) => name === 'take_open_files' ? ['start/deep.json', 'start/flat.json'] : null)
    const { ctx, opened } = fakeContext()
    await createBridge(ctx, shell)
    expect(opened.map((d) => [d.path, d.tooDeep])).toEqual([['start/deep.json', true], ['start/flat.json', false]])
  })

  it('many files open as one batch in their order, read a few ahead whatever order the reads answer in, with one toast', async () => {
    const paths = Array.from({ length: 12 }, (_, i) => `start/f${i}.json`)
    const pending: Array<{ path: string; answer: () => void }> = []
    let inFlight = 0
    let most = 0
    const { shell } = fakeShell({}, {
      readFileBytes: vi.fn((path: string) => new Promise<Uint8Array>((resolve) => {
        most = Math.max(most, ++inFlight)
        pending.push({ path, answer: () => { inFlight--; resolve(new TextEncoder().encode(JSON.stringify(path))) } })
      })),
    })
    ;(shell.invokeHostCommand as any).mockImplementation(async (name: string) => (name === 'take_open_files' ? paths : null))
    const { ctx, opened, toasts, batches } = fakeContext()
    const started = createBridge(ctx, shell)
    // The newest read answers first each time.
    while (opened.length < paths.length) {
      await vi.waitFor(() => expect(pending.length > 0 || opened.length === paths.length).toBe(true))
      pending.pop()?.answer()
    }
    await started
    expect(most).toBe(1 + READ_AHEAD_FILES)
    expect(batches).toHaveLength(1)
    expect(opened.map((d) => [d.path, d.text])).toEqual(paths.map((p) => [p, JSON.stringify(p)]))
    expect(toasts).toEqual([['toast.loaded:f0.json, f1.json, f2.json, f3.json, f4.jsontoast.loadedMore', { type: 'info' }]])
  })

  it('a drop focuses the column under the page point (physical pixels / ratio) before opening', async () => {
    const { shell, drop } = fakeShell({ '/d/x.json': '{}' })
    const { ctx, opened } = fakeContext()
    ;(window as any).devicePixelRatio = 1.5
    await createBridge(ctx, shell)
    drop({ type: 'over', paths: ['/d/x.json'], position: { x: 1, y: 1 } })
    drop({ type: 'drop', paths: ['/d/x.json'], position: { x: 300, y: 200 } })
    await vi.waitFor(() => expect(opened.length).toBe(1))
    expect(ctx.tabs.focusAt).toHaveBeenCalledTimes(1)
    const [x, y] = ctx.tabs.focusAt.mock.calls[0]
    expect(x).toBe(200)
    expect(y).toBeCloseTo(133.333, 2)
  })

  it('save as: a document takes the chosen file whatever its name; an export changes nothing', async () => {
    const { shell, written } = fakeShell({})
    const { ctx } = fakeContext()
    const bridge = await createBridge(ctx, shell)
    const panel: any = { side: 't1', path: 'D:\\work\\a.json', name: 'a.json', dirty: true, lastText: '{}' }
    expect(await bridge.saveAs('{"b":1}', 'report.csv', panel)).toBe(true)
    expect((shell.showSaveDialog as any).mock.calls[0][0].defaultPath).toBe('D:\\work\\report.csv')
    expect(panel).toMatchObject({ path: 'D:\\work\\report.csv', name: 'report.csv', dirty: false })
    expect(written['D:\\work\\report.csv']).toBe('{"b":1}')

    const doc: any = { side: 't2', path: undefined, name: 'b.json', dirty: true }
    expect(await bridge.saveAs('a,b', 'b.csv')).toBe(true)
    expect((shell.showSaveDialog as any).mock.calls[1][0]).toEqual({ defaultPath: 'b.csv', filters: [expect.objectContaining({ name: 'CSV / TSV' })] })
    expect(doc).toMatchObject({ path: undefined, dirty: true })

    ;(shell.showSaveDialog as any).mockResolvedValueOnce(null)
    expect(await bridge.saveAs('x', 'c.json', doc)).toBe(false)
  })

  it('a save takes the written text as the document\'s text, also when the autosave has not caught up with the edit', async () => {
    const { shell } = fakeShell({})
    const { ctx } = fakeContext()
    const bridge = await createBridge(ctx, shell)
    const doc = '{"items": ["' + 'x'.repeat(300) + '"]}'
    // The edit that made the document this long is still inside the autosave's pause.
    const panel: any = { side: 't1', path: '/w/a.json', name: 'a.json', dirty: true, lastText: '{"a":1}' }
    expect(await bridge.save(panel, doc)).toBe(true)
    expect(panel.lastText).toBe(doc)
    expect(ctx.tabs.persist).toHaveBeenLastCalledWith(panel, doc)
    const other: any = { side: 't2', path: undefined, name: 'b.json', dirty: true, lastText: '[]' }
    expect(await bridge.saveAs(doc, 'b.json', other)).toBe(true)
    expect(other.lastText).toBe(doc)
  })

  it('a failed in-place save answers false and leaves the document dirty', async () => {
    const { shell } = fakeShell({}, { writeFileText: vi.fn(async () => { throw new Error('Permission denied (os error 13)') }) })
    const { ctx, toasts } = fakeContext()
    const bridge = await createBridge(ctx, shell)
    const panel: any = { side: 't1', path: '/ro/a.json', name: 'a.json', dirty: true }
    expect(await bridge.save(panel, '{}')).toBe(false)
    expect(panel.dirty).toBe(true)
    expect(toasts.at(-1)?.[0]).toBe('Permission denied (os error 13)')
  })

  it('the answer of a save that a later save of the document has overtaken changes nothing', async () => {
    const finish: Array<() => void> = []
    const { shell } = fakeShell({}, { writeFileText: vi.fn(() => new Promise<void>((r) => { finish.push(r) })) })
    const { ctx } = fakeContext()
    const bridge = await createBridge(ctx, shell)
    const panel: any = { side: 't1', path: '/w/a.json', name: 'a.json', dirty: true, lastText: '{"a":0}', edits: 1 }
    const first = bridge.save(panel, '{"a":1}')
    panel.edits = 2
    const second = bridge.save(panel, '{"a":2}')
    await vi.waitFor(() => expect(finish).toHaveLength(2))
    finish[1]()
    expect(await second).toBe(true)
    expect([panel.dirty, panel.lastText]).toEqual([false, '{"a":2}'])
    finish[0]()
    expect(await first).toBe(true)
    expect([panel.dirty, panel.lastText]).toEqual([false, '{"a":2}'])
    expect(ctx.tabs.persist).toHaveBeenLastCalledWith(panel, '{"a":2}')
  })

  it.each(['save', 'saveAs'] as const)('%s: a read-only file is refused in the interface\'s words and the document stays changed', async (how) => {
    const { shell } = fakeShell({}, { writeFileText: vi.fn(async (p: string) => { throw new Error(`cannot write ${p}: the file is read-only`) }) })
    const { ctx, toasts } = fakeContext()
    const bridge = await createBridge(ctx, shell)
    const panel: any = { side: 't1', path: '/w/ro.json', name: 'ro.json', dirty: true }
    expect(await (how === 'save' ? bridge.save(panel, '{}') : bridge.saveAs('{}', 'ro.json', panel))).toBe(false)
    expect([panel.dirty, panel.path]).toEqual([true, '/w/ro.json'])
    expect(toasts.at(-1)).toEqual(['toast.readOnlyFile:ro.json', { type: 'error', timeout: 8000 }])
  })

  it.each(['save', 'saveAs'] as const)('%s: an edit made while the file is written keeps the document changed, and its record its text', async (how) => {
    let finish!: () => void
    const { shell } = fakeShell({}, { writeFileText: vi.fn(() => new Promise<void>((r) => { finish = r })) })
    const { ctx, toasts } = fakeContext()
    const panel: any = { side: 't1', path: '/w/a.json', name: 'a.json', dirty: true, lastText: '{"a":2}' }
    ctx.activePanel = () => panel
    const bridge = await createBridge(ctx, shell)
    const saving = how === 'save' ? bridge.save(panel, '{"a":1}') : bridge.saveAs('{"a":1}', 'a.json', panel)
    await vi.waitFor(() => expect(shell.writeFileText).toHaveBeenCalled())
    // The state that counts is the one the text was read in, before the write began.
    expect(ctx.beginSave.mock.invocationCallOrder[0]).toBeLessThan((shell.writeFileText as any).mock.invocationCallOrder[0])
    ctx.editedMeanwhile = true
    finish()
    expect(await saving).toBe(true)
    expect(panel.dirty).toBe(true)
    expect((shell.setWindowTitle as any).mock.calls.at(-1)[0]).toBe('● a.json — Velmor')
    expect(ctx.tabs.persist).toHaveBeenLastCalledWith(panel, '{"a":2}')
    expect(toasts.at(-1)).toEqual(['toast.savedFile:a.json', { type: 'ok' }])
  })

  it('sends the window title only when it changed, and again after the host refused it', async () => {
    let refuse = false
    const { shell } = fakeShell({}, { setWindowTitle: vi.fn(async () => { if (refuse) throw new Error('no window') }) })
    const { ctx } = fakeContext()
    const panel: any = { side: 't1', path: '/w/a.json', name: 'a.json', dirty: false }
    ctx.activePanel = () => panel
    const bridge = await createBridge(ctx, shell)
    const sent = () => (shell.setWindowTitle as any).mock.calls.map((c: string[]) => c[0])
    bridge.updateTitle()
    bridge.updateTitle()
    panel.dirty = true
    bridge.updateTitle()
    bridge.updateTitle()
    expect(sent()).toEqual(['a.json — Velmor', '● a.json — Velmor'])
    refuse = true
    panel.dirty = false
    bridge.updateTitle()
    await vi.waitFor(() => expect(sent()).toHaveLength(3))
    await new Promise<void>((ok) => queueMicrotask(ok))
    refuse = false
    bridge.updateTitle()
    expect(sent()).toEqual(['a.json — Velmor', '● a.json — Velmor', 'a.json — Velmor', 'a.json — Velmor'])
  })

  it('a close request is prevented unless the quit question answers true', async () => {
    let onClose: any
    const { shell } = fakeShell({}, { closeRequested: vi.fn(async (h) => { onClose = h; return () => {} }) })
    const { ctx } = fakeContext()
    await createBridge(ctx, shell)
    for (const [answer, prevented] of [[true, false], [false, true]] as const) {
      ctx.tabs.confirmQuit.mockResolvedValueOnce(answer)
      const req = { preventDefault: vi.fn() }
      await onClose(req)
      expect(req.preventDefault).toHaveBeenCalledTimes(prevented ? 1 : 0)
    }
  })
})
