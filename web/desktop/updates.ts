/** Updates and About inside the host: the check on a schedule and on request, the offer with its
 * release notes, the question about changed files, the download with its progress and the
 * hand-over to the installer; the About dialog with the installed version. */
import type { DesktopContext } from '../panels/context'
import type { Panel } from '../panels/panel'
import { modalClosed } from '../kit/modal'
import { errorText } from '../kit/util'
import { writeErrorText } from './write-errors'
import { fileNameOf } from '../base/file-names'
import { SAVE_KIND_KEY, saveKindOf } from '../json/serialize'
import type { CannotInstall, DownloadEvent, Update } from './shell-api'

export const UPDATE_CHECK_TIMEOUT_MS = 30_000
export const UPDATE_NOTICE_TOAST_MS = 4000
export const UPDATE_FAILED_TOAST_MS = 15_000
export const SAVE_FAILED_TOAST_MS = 8000
/** The `LS` key of the version the user chose to skip. */
export const SKIP_VERSION_KEY = 'skipVersion'
const NOTES_STYLE = 'white-space:pre-wrap;max-height:240px;overflow:auto'

/** The documents an update would leave unsaved on disk: dirty and with a file, in the registry's
 * order. Dirty documents without a file come back from the workspace store. */
export function documentsAtRisk(panels: Record<string, Panel>): Panel[] {
  return Object.values(panels).filter((p) => p.dirty && Boolean(p.path))
}

/** The share of the package received, in whole percent, halves upward, at most 100; null while
 * the size is unknown. */
export function downloadPercent(received: number, total: number): number | null {
  if (!total) return null
  // In integers, so that an exact half is never a hair below it.
  return Math.min(100, Math.floor((200 * received + total) / (2 * total)))
}

/** What the failure toast says: a fixed sentence for anything about the signature. */
export function failureText(err: unknown, t: DesktopContext['t']): string {
  const message = errorText(err)
  return t('upd.failed', { msg: /signature/i.test(message) ? t('upd.badSig') : message })
}

/** The dictionary key of what the offer says when this build cannot install the update, or null
 * when it can. Any reason the host gives blocks the download; one it does not name is the system's. */
export function cannotInstallKey(reason: CannotInstall | null | undefined): string | null {
  if (!reason) return null
  return reason === 'key' ? 'upd.noInstallKey' : 'upd.noInstallSystem'
}

/** What the updates need of the page and of the host. */
export interface UpdatesDeps {
  ctx: Pick<DesktopContext, 'panels' | 't' | 'h' | 'toast' | 'openModal' | 'LS' | 'serialize' | 'beginSave' | 'settleEditors' | 'flushAutosave' | 'tabs'>
  checkForUpdate(opts: { timeout: number }): Promise<Update | null>
  restartApp(): Promise<void>
  writeFileText(path: string, text: string): Promise<void>
  installedVersion(): string
  /** A document written here is clean: its tab and its workspace record follow. */
  /** After `text` was written as the panel's file. */
  afterSave(panel: Panel, text: string, clean: boolean): void
}

export interface Updates {
  checkUpdates(opts?: { manual?: boolean }): Promise<void>
  about(): void
}

export function createUpdates(deps: UpdatesDeps): Updates {
  const { ctx } = deps
  const { t, h, toast, openModal } = ctx
  /** A check runs. */
  let checking = false
  /** An offer is shown or waits to be shown, or the update it offered is under way: no second
   * offer until that has ended. */
  let offerOpen = false
  /** The update under way shows its progress again with this (its dialog may have been closed). */
  let showProgress: (() => void) | null = null

  const skippedVersion = () => {
    const v = ctx.LS.get<unknown>(SKIP_VERSION_KEY, '')
    return typeof v === 'string' ? v : ''
  }
  /** Runs `next` once the closing dialog has gone (its own close must not close the next one). */
  const afterClose = (next: () => void) => {
    setTimeout(next, 0)
  }

  async function checkUpdates({ manual = false }: { manual?: boolean } = {}): Promise<void> {
    if (checking || offerOpen) {
      // Asked while an update is being fetched: there is nothing to check, so show where it stands.
      if (manual && showProgress) showProgress()
      return
    }
    checking = true
    let update: Update | null
    try {
      update = await deps.checkForUpdate({ timeout: UPDATE_CHECK_TIMEOUT_MS })
    } catch (err) {
      if (manual) toast(t('upd.offline'), { type: 'warn', timeout: UPDATE_NOTICE_TOAST_MS })
      console.warn('update check failed', err)
      return
    } finally {
      checking = false
    }
    if (!update) {
      if (manual) toast(t('upd.none', { v: deps.installedVersion() }), { type: 'ok', timeout: UPDATE_NOTICE_TOAST_MS })
      return
    }
    if (manual || update.version !== skippedVersion()) await offerUpdate(update, manual)
  }

  async function offerUpdate(update: Update, manual: boolean): Promise<void> {
    offerOpen = true
    // An offer nobody asked for waits until the dialog on screen (a question, say) is done.
    if (!manual) await modalClosed()
    let proceeding = false
    const notes = String(update.body ?? '').trim()
    // Said before anything is downloaded: this build would only refuse the package at the end.
    const blocked = cannotInstallKey(update.cannotInstall)
    openModal({
      title: t('upd.title', { v: update.version }),
      body: h('div', { class: 'form update-offer' },
        h('p', null, t('upd.current', { v: deps.installedVersion() })),
        blocked && h('p', { class: 'update-blocked warn' }, t(blocked)),
        notes && [h('p', null, h('b', null, t('upd.notes'))), h('div', { class: 'note', style: NOTES_STYLE }, notes)]),
      buttons: [
        ...(blocked ? [] : [{
          text: t('upd.now'), primary: true,
          onClick: () => {
            proceeding = true
            afterClose(() => prepareUpdate(update))
          },
        }]),
        { text: t('upd.skip'), onClick: () => { ctx.LS.set(SKIP_VERSION_KEY, update.version) } },
      ],
      cancelText: t('upd.later'),
      onClose: () => {
        if (!proceeding) offerOpen = false
      },
    })
  }

  function prepareUpdate(update: Update): void {
    // Typing of the last moments makes a document changed too.
    ctx.settleEditors()
    const atRisk = documentsAtRisk(ctx.panels)
    if (!atRisk.length) {
      void installUpdate(update)
      return
    }
    let proceeding = false
    const proceed = () => {
      proceeding = true
      afterClose(() => void installUpdate(update))
    }
    openModal({
      title: t('upd.dirtyTitle'),
      body: h('p', null, t('upd.dirtyText', { files: atRisk.map((p) => fileNameOf(p.path!)).join(', ') })),
      buttons: [
        {
          text: t('upd.saveAndUpdate'), primary: true,
          onClick: async () => {
            const kind = saveKindOf(ctx.LS.get<unknown>(SAVE_KIND_KEY, 'formatted'))
            for (const panel of atRisk) {
              if (!panel.dirty) continue // written on an earlier try
              let text: string
              let clean: boolean
              try {
                text = ctx.serialize(panel, kind)
                const written = ctx.beginSave(panel)
                await deps.writeFileText(panel.path!, text)
                // An edit typed meanwhile stays changed; the workspace store keeps it over the restart.
                clean = written()
              } catch (err) {
                toast(writeErrorText(err, fileNameOf(panel.path!), t), { type: 'error', timeout: SAVE_FAILED_TOAST_MS })
                return false
              }
              deps.afterSave(panel, text, clean)
            }
            proceed()
          },
        },
        { text: t('upd.updateAnyway'), onClick: proceed },
      ],
      onClose: () => {
        if (!proceeding) offerOpen = false
      },
    })
  }

  async function installUpdate(update: Update): Promise<void> {
    const note = h('p', { class: 'note' }, t('upd.downloading'))
    const bar = h('progress', { max: '100', value: '0', style: 'width:100%' })
    const body = h('div', { class: 'form update-progress' }, note, bar)
    const open = () => openModal({ title: t('upd.title', { v: update.version }), body })
    let dialog = open()
    showProgress = () => { dialog = open() }
    let total = 0
    let received = 0
    const onEvent = (e: DownloadEvent) => {
      if (e.event === 'Started') total = Number(e.data?.contentLength) || 0
      else if (e.event === 'Progress') {
        received += e.data.chunkLength
        const percent = downloadPercent(received, total)
        if (percent === null) {
          bar.removeAttribute('value')
        } else {
          bar.value = percent
          note.textContent = `${t('upd.downloading')} ${percent}%`
        }
      } else if (e.event === 'Finished') bar.value = 100
    }
    try {
      await update.download(onEvent)
      note.textContent = t('upd.installing')
      ctx.flushAutosave()
      await ctx.tabs.flush()
      await update.install()
      note.textContent = t('upd.restarting')
      await deps.restartApp()
    } catch (err) {
      offerOpen = false
      showProgress = null
      dialog.close()
      toast(failureText(err, t), { type: 'error', timeout: UPDATE_FAILED_TOAST_MS })
    }
  }

  function about(): void {
    openModal({
      title: t('menu.aboutApp'),
      body: h('div', { class: 'form about-app' },
        h('p', null, h('b', null, t('about.app')), ' — ', h('span', { id: 'app-version' }, t('about.version', { v: deps.installedVersion() }))),
        h('p', null, t('about.text')),
        h('p', { class: 'note' }, t('about.site'))),
      buttons: [{ text: t('menu.checkUpdates'), onClick: () => { void checkUpdates({ manual: true }) } }],
    })
  }

  return { checkUpdates, about }
}
