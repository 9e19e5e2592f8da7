// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { h } from '../kit/dom'
import { isModalOpen, openModal } from '../kit/modal'
import { beginSave } from '../panels/panel'
import { createUpdates, documentsAtRisk, downloadPercent, failureText, type UpdatesDeps } from './updates'
import type { DownloadEvent, Update } from './shell-api'
import { READ_ONLY_WRITE_REASON } from './write-errors'

const t = (key: string, v?: Record<string, string | number>) => (v ? `${key}(${Object.values(v).join('|')})` : key)
const tick = () => new Promise((r) => setTimeout(r, 0))

/** A document as the updates meet it; `typing` stands for what its editor has not reported yet. */
function doc(side: string, dirty: boolean, path: string | undefined, typing = false) {
  return { side, dirty, path, typing, mode: 'tree', editorEl: document.createElement('div') }
}

function fakeUpdate(version: string, opts: { body?: string | null; events?: DownloadEvent[]; downloadError?: string; installError?: string; cannotInstall?: Update['cannotInstall'] } = {}) {
  const update: Update = {
    version,
    body: opts.body,
    cannotInstall: opts.cannotInstall,
    download: vi.fn(async (onEvent: (e: DownloadEvent) => void) => {
      for (const e of opts.events ?? [{ event: 'Finished' }]) onEvent(e)
      if (opts.downloadError) throw new Error(opts.downloadError)
    }),
    install: vi.fn(async () => {
      if (opts.installError) throw new Error(opts.installError)
    }),
  }
  return update
}

function setup(answers: Array<Update | null | Error | Promise<Update | null>>, panels: Record<string, any> = {}) {
  const stored = new Map<string, unknown>()
  const toasts: Array<[string, any]> = []
  const steps: string[] = []
  const written: Record<string, string> = {}
  const failWrites = new Set<string>()
  const s = { writeFailure: '' }
  const deps: UpdatesDeps = {
    ctx: {
      panels, t, h, openModal,
      toast: ((m: string, o: any) => { toasts.push([m, o]) }) as any,
      LS: { get: (k: string, d: unknown) => (stored.has(k) ? stored.get(k) : d), set: (k: string, v: unknown) => { stored.set(k, v); return true } } as any,
      serialize: (p: any, kind?: string) => `${p.side}:${kind}`,
      beginSave,
      // What settling does to a document with typing not reported yet: the report makes it changed.
      settleEditors: () => {
        for (const p of Object.values(panels)) if (p.typing) Object.assign(p, { typing: false, dirty: true })
      },
      flushAutosave: () => { steps.push('flushAutosave') },
      tabs: { flush: async () => { steps.push('flush'); return true } } as any,
    },
    checkForUpdate: vi.fn(async () => {
      const next = answers.shift()
      if (next instanceof Error) throw next
      return (await next) ?? null
    }),
    restartApp: vi.fn(async () => { steps.push('restart') }),
    writeFileText: vi.fn(async (path: string, text: string) => {
      if (failWrites.has(path)) throw new Error(s.writeFailure || 'EACCES: ' + path)
      written[path] = text
    }),
    installedVersion: () => '1.3.1',
    afterSave: vi.fn(),
  }
  return Object.assign(s, { updates: createUpdates(deps), deps, stored, toasts, steps, written, failWrites })
}

const title = () => document.querySelector('#modal h2')?.textContent ?? null
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('#modal .modal-footer button')].find((b) => b.textContent === text)!

beforeEach(() => {
  document.body.innerHTML = '<dialog id="modal" class="modal"></dialog><div id="toasts"></div>'
})

describe('pure rules', () => {
  it.each([
    [333, 1000, 33], [5, 1000, 1], [1, 200, 1], [4, 1000, 0], [999, 1000, 100], [1500, 1000, 100], [7, 0, null],
  ])('%i of %i bytes: %s percent', (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent)
  })

  it('lists dirty documents that have a file, in the registry order', () => {
    const panels = {
      t3: { side: 't3', dirty: true, path: '/w/c.json' },
      t1: { side: 't1', dirty: true, path: undefined },
      t2: { side: 't2', dirty: false, path: '/w/b.json' },
      t4: { side: 't4', dirty: true, path: 'D:\\w\\a.json' },
    } as any
    expect(documentsAtRisk(panels).map((p) => p.side)).toEqual(['t3', 't4'])
  })

  it.each([
    ['Signature verification failed', 'upd.failed(upd.badSig)'],
    ['The signature was created with a different key than the one provided', 'upd.failed(upd.badSig)'],
    ['invalid updater binary format', 'upd.failed(invalid updater binary format)'],
  ])('a failure reading %s is told as %s', (message, text) => {
    expect(failureText(new Error(message), t)).toBe(text)
  })
})

describe('checking', () => {
  it('a skipped version is offered only when asked for; a newer one comes by itself', async () => {
    const { updates, stored, toasts } = setup([fakeUpdate('1.4.0'), fakeUpdate('1.4.0'), fakeUpdate('1.5.0'), null, null])
    stored.set('skipVersion', '1.4.0')
    await updates.checkUpdates({ manual: false })
    expect(isModalOpen()).toBe(false)
    await updates.checkUpdates({ manual: true })
    expect(title()).toBe('upd.title(1.4.0)')
    button('upd.later').click()
    await updates.checkUpdates({ manual: false })
    expect(title()).toBe('upd.title(1.5.0)')
    button('upd.skip').click()
    expect(stored.get('skipVersion')).toBe('1.5.0')
    await tick()
    await updates.checkUpdates({ manual: false })
    expect(toasts).toEqual([])
    await updates.checkUpdates({ manual: true })
    expect(toasts).toEqual([['upd.none(1.3.1)', { type: 'ok', timeout: 4000 }]])
  })

  it('overlapping checks do nothing, and say nothing', async () => {
    let answer!: (u: Update | null) => void
    const { updates, deps, toasts } = setup([new Promise((r) => { answer = r }), null])
    const first = updates.checkUpdates({ manual: false })
    await updates.checkUpdates({ manual: true })
    expect(deps.checkForUpdate).toHaveBeenCalledTimes(1)
    answer(fakeUpdate('1.4.0'))
    await first
    // While the offer is open, a timer's check does not run either.
    await updates.checkUpdates({ manual: false })
    expect(deps.checkForUpdate).toHaveBeenCalledTimes(1)
    expect(toasts).toEqual([])
  })

  it('a failed check warns only when asked for', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { updates, toasts } = setup([new Error('offline'), new Error('offline')])
    await updates.checkUpdates({ manual: false })
    expect(toasts).toEqual([])
    await updates.checkUpdates({ manual: true })
    expect(toasts).toEqual([['upd.offline', { type: 'warn', timeout: 4000 }]])
    expect(warn).toHaveBeenCalledWith('update check failed', expect.any(Error))
    warn.mockRestore()
  })

  it('an offer nobody asked for waits for the dialog on screen', async () => {
    const { updates } = setup([fakeUpdate('1.4.0')])
    openModal({ title: 'quit?', buttons: [{ text: 'Save all' }] })
    const offered = updates.checkUpdates({ manual: false })
    await tick()
    expect(title()).toBe('quit?')
    document.querySelector<HTMLButtonElement>('#modal .modal-footer button:last-child')!.click()
    await offered
    expect(title()).toBe('upd.title(1.4.0)')
  })
})

describe('the offer', () => {
  it.each([
    ['<b>Faster</b>\n  & safer ', '<b>Faster</b>\n  & safer'],
    ['   \n ', null],
    [null, null],
  ])('release notes %j show as plain text', async (body, shown) => {
    const { updates } = setup([fakeUpdate('1.4.0', { body })])
    await updates.checkUpdates({ manual: true })
    const offer = document.querySelector('#modal .update-offer')!
    expect(offer.querySelector('p')?.textContent).toBe('upd.current(1.3.1)')
    const notes = offer.querySelector<HTMLElement>('.note')
    expect(notes?.textContent ?? null).toBe(shown)
    expect(offer.querySelector('b')?.textContent ?? null).toBe(shown === null ? null : 'upd.notes')
    if (notes) expect(notes.children.length).toBe(0)
  })
})

describe('an update this build cannot install', () => {
  it.each([
    ['system', 'upd.noInstallSystem'],
    ['key', 'upd.noInstallKey'],
  ] as const)('is offered with the reason (%s) and without a way to download it', async (reason, text) => {
    const update = fakeUpdate('1.4.0', { cannotInstall: reason, body: 'Faster.' })
    const s = setup([update])
    await s.updates.checkUpdates({ manual: false })
    expect(title()).toBe('upd.title(1.4.0)')
    expect(document.querySelector('#modal .update-offer .update-blocked')?.textContent).toBe(text)
    expect(document.querySelector('#modal .update-offer .note')?.textContent).toBe('Faster.')
    const buttons = [...document.querySelectorAll('#modal .modal-footer button')].map((b) => b.textContent)
    expect(buttons).toEqual(['upd.skip', 'upd.later'])
    button('upd.skip').click()
    await tick()
    expect(s.stored.get('skipVersion')).toBe('1.4.0')
    expect(update.download).not.toHaveBeenCalled()
  })

  it('an update it can install says nothing of the kind', async () => {
    const s = setup([fakeUpdate('1.4.0', { cannotInstall: null })])
    await s.updates.checkUpdates({ manual: true })
    expect(document.querySelector('#modal .update-blocked')).toBeNull()
    expect(button('upd.now')).toBeDefined()
  })
})

describe('updating', () => {
  const events: DownloadEvent[] = [
    { event: 'Started', data: { contentLength: 1000 } },
    { event: 'Progress', data: { chunkLength: 333 } },
  ]

  async function startUpdate(s: ReturnType<typeof setup>) {
    await s.updates.checkUpdates({ manual: true })
    button('upd.now').click()
    await tick()
    await tick()
  }

  it('changed files with a path are asked about; saving them writes the remembered layout, then installs', async () => {
    const panels = { t1: doc('t1', true, '/w/a.json'), t2: doc('t2', true, undefined), t3: doc('t3', true, 'D:\\w\\b.json') }
    const update = fakeUpdate('1.4.0', { events })
    const s = setup([update], panels)
    s.stored.set('saveKind', 'smart')
    s.failWrites.add('D:\\w\\b.json')
    await startUpdate(s)
    expect(title()).toBe('upd.dirtyTitle')
    expect(document.querySelector('#modal .modal-body p')?.textContent).toBe('upd.dirtyText(a.json, b.json)')

    button('upd.saveAndUpdate').click()
    await vi.waitFor(() => expect(s.toasts).toEqual([['EACCES: D:\\w\\b.json', { type: 'error', timeout: 8000 }]]))
    expect(title()).toBe('upd.dirtyTitle')
    expect(panels.t1.dirty).toBe(false)
    expect(update.download).not.toHaveBeenCalled()

    s.failWrites.clear()
    button('upd.saveAndUpdate').click()
    await vi.waitFor(() => expect(s.steps).toEqual(['flushAutosave', 'flush', 'restart']))
    expect(s.written).toEqual({ '/w/a.json': 't1:smart', 'D:\\w\\b.json': 't3:smart' })
    expect(s.deps.writeFileText).toHaveBeenCalledTimes(3)
    // Each saved document is handed on with the text its file now holds.
    expect(vi.mocked(s.deps.afterSave).mock.calls.map(([p, text]: any) => [p.side, text])).toEqual([['t1', 't1:smart'], ['t3', 't3:smart']])
    expect(panels.t2.dirty).toBe(true)
    expect(update.install).toHaveBeenCalledOnce()
    expect(document.querySelector('#modal .update-progress .note')?.textContent).toBe('upd.restarting')
  })

  it('a file name holding bytes that are no characters is named as its tab names it', async () => {
    // The host escapes such a byte into U+EF80..U+EFFF; the path keeps it, a name shows U+FFFD.
    const path = '/w/caf\uEF80\uEFFF.json'
    const panels = { t1: doc('t1', true, path) }
    const s = setup([fakeUpdate('1.4.0')], panels)
    s.failWrites.add(path)
    s.writeFailure = 'EACCES' + READ_ONLY_WRITE_REASON
    await startUpdate(s)
    expect(document.querySelector('#modal .modal-body p')?.textContent).toBe('upd.dirtyText(caf\uFFFD\uFFFD.json)')
    button('upd.saveAndUpdate').click()
    await vi.waitFor(() => expect(s.toasts.map(([m]) => m)).toEqual(['toast.readOnlyFile(caf\uFFFD\uFFFD.json)']))
  })

  it('a document typed in a moment ago is asked about too', async () => {
    const panels = { t1: doc('t1', false, '/w/a.json', true), t2: doc('t2', false, '/w/b.json') }
    const update = fakeUpdate('1.4.0')
    const s = setup([update], panels)
    await startUpdate(s)
    expect(title()).toBe('upd.dirtyTitle')
    expect(document.querySelector('#modal .modal-body p')?.textContent).toBe('upd.dirtyText(a.json)')
    expect(update.download).not.toHaveBeenCalled()
  })

  it.each([
    ['an edit', (p: any) => { p.edits = (p.edits ?? 0) + 1 }],
    ['a key being edited', (p: any) => { p.editorEl.append(h('div', { class: 'jse-editable-div' })) }],
  ])('a document that gets %s while its file is written stays changed, and the update goes on', async (_what, change) => {
    const panels = { t1: doc('t1', true, '/w/a.json'), t2: doc('t2', true, '/w/b.json') }
    const update = fakeUpdate('1.4.0')
    const s = setup([update], panels)
    vi.mocked(s.deps.writeFileText).mockImplementation(async (path: string, text: string) => {
      s.written[path] = text
      if (path === '/w/a.json') change(panels.t1)
    })
    await startUpdate(s)
    button('upd.saveAndUpdate').click()
    await vi.waitFor(() => expect(s.steps).toEqual(['flushAutosave', 'flush', 'restart']))
    expect(s.written).toEqual({ '/w/a.json': 't1:formatted', '/w/b.json': 't2:formatted' })
    expect([panels.t1.dirty, panels.t2.dirty]).toEqual([true, false])
  })

  it('the progress shows the share received, or an indeterminate bar without a size', async () => {
    let finish!: () => void
    const update = fakeUpdate('1.4.0')
    update.download = vi.fn(async (onEvent) => {
      for (const e of events) onEvent(e)
      await new Promise<void>((r) => { finish = r })
    })
    const s = setup([update])
    await startUpdate(s)
    const bar = document.querySelector<HTMLProgressElement>('#modal progress')!
    expect(document.querySelector('#modal .update-progress .note')?.textContent).toBe('upd.downloading 33%')
    expect(bar.getAttribute('value')).toBe('33')
    // The flag stays raised while the update is under way: the timer's check does not replace it.
    await s.updates.checkUpdates({ manual: false })
    expect(s.deps.checkForUpdate).toHaveBeenCalledTimes(1)
    finish()

    const unsized = fakeUpdate('1.4.0')
    unsized.download = vi.fn(async (onEvent) => {
      onEvent({ event: 'Started', data: { contentLength: null } })
      onEvent({ event: 'Progress', data: { chunkLength: 10 } })
      await new Promise(() => {})
    })
    document.body.innerHTML = '<dialog id="modal" class="modal"></dialog><div id="toasts"></div>'
    const s2 = setup([unsized])
    await startUpdate(s2)
    expect(document.querySelector('#modal progress')!.hasAttribute('value')).toBe(false)
    expect(document.querySelector('#modal .update-progress .note')?.textContent).toBe('upd.downloading')
  })

  it('a refused package closes the progress with one toast, and later checks work again', async () => {
    const s = setup([fakeUpdate('1.4.0', { events, downloadError: 'The signature verification failed' }), fakeUpdate('1.4.0', { installError: 'updates can only be installed on Windows' })])
    await startUpdate(s)
    await vi.waitFor(() => expect(s.toasts).toEqual([['upd.failed(upd.badSig)', { type: 'error', timeout: 15000 }]]))
    expect(isModalOpen()).toBe(false)
    expect(s.steps).toEqual([])

    await startUpdate(s)
    await vi.waitFor(() => expect(s.toasts[1]).toEqual(['upd.failed(updates can only be installed on Windows)', { type: 'error', timeout: 15000 }]))
    expect(s.steps).toEqual(['flushAutosave', 'flush'])
    expect(s.deps.restartApp).not.toHaveBeenCalled()
  })
})

describe('a download that stalls', () => {
  it('shows its progress again when asked to check, and once it has failed, checks run again', async () => {
    let fail!: (err: Error) => void
    const update = fakeUpdate('1.4.0')
    update.download = vi.fn(async (onEvent) => {
      onEvent({ event: 'Started', data: { contentLength: 200_000 } })
      onEvent({ event: 'Progress', data: { chunkLength: 40_000 } })
      await new Promise<void>((_, reject) => { fail = reject })
    })
    const s = setup([update, null])
    await s.updates.checkUpdates({ manual: true })
    button('upd.now').click()
    await vi.waitFor(() => expect(document.querySelector('#modal .update-progress .note')?.textContent).toBe('upd.downloading 20%'))
    const closeDialog = () => document.querySelector<HTMLButtonElement>('#modal .modal-footer button:last-child')!.click()
    closeDialog()
    expect(isModalOpen()).toBe(false)

    // The menu's check, then About's: each shows the download where it stands.
    await s.updates.checkUpdates({ manual: true })
    expect(document.querySelector('#modal .update-progress .note')?.textContent).toBe('upd.downloading 20%')
    closeDialog()
    s.updates.about()
    button('menu.checkUpdates').click()
    await vi.waitFor(() => expect(document.querySelector('#modal .update-progress')).not.toBeNull())
    expect(title()).toBe('upd.title(1.4.0)')
    expect(s.deps.checkForUpdate).toHaveBeenCalledTimes(1)

    fail(new Error('the transfer stalled: no data arrived for 30 s'))
    await vi.waitFor(() => expect(s.toasts).toEqual([['upd.failed(the transfer stalled: no data arrived for 30 s)', { type: 'error', timeout: 15000 }]]))
    expect(isModalOpen()).toBe(false)
    await s.updates.checkUpdates({ manual: true })
    expect(s.deps.checkForUpdate).toHaveBeenCalledTimes(2)
    expect(s.toasts[1]).toEqual(['upd.none(1.3.1)', { type: 'ok', timeout: 4000 }])
    expect(isModalOpen()).toBe(false)
  })
})

describe('About', () => {
  it.each([['1.3.1', 'about.version(1.3.1)'], ['', 'about.version()']])('shows the installed version %j and checks on request', async (version, shown) => {
    const s = setup([null])
    s.deps.installedVersion = () => version
    const updates = createUpdates(s.deps)
    updates.about()
    expect(title()).toBe('menu.aboutApp')
    expect(document.getElementById('app-version')?.textContent).toBe(shown)
    button('menu.checkUpdates').click()
    await vi.waitFor(() => expect(s.toasts).toEqual([[`upd.none(${version})`, { type: 'ok', timeout: 4000 }]]))
    expect(isModalOpen()).toBe(false)
  })
})
