/** Start-up wiring: from the loaded workspace module to a ready page. */
import { h } from './dom'
import { icons } from './icons'
import { toast } from './toast'
import { openModal } from './modal'
import { showDropdown, closeDropdown } from './dropdown'
import { copyText } from './clipboard'
import { LS } from './storage'
import { ui, saveUi, indentStr, appHooks, isDesktopHost } from './settings'
import { applyTheme, toggleTheme } from './theme'
import { buildMenuBar, startMobileMenu } from './menus'
import { welcomeDocument } from './welcome'
import type { AppContext, DesktopApi, DesktopContext, LegacyDoc, TabsApi } from './context'
import { t, getLang, setLang, applyTranslations, switchLanguage, nextLang, updateLangToggle } from '../i18n/i18n'
import { registerTableJsonGetter, translateEditorDom } from '../i18n/editor-ru'
import {
  panels, buildPanel, createEditorFor, setText, setActive, setMode, getText, getJSON, updateNameEl,
  onEditorChange, activePanel, flushAutosave, forgetPanel, transformPanel, MODES,
} from '../panels/panel'
import { isMode } from '../panels/modes'
import { wiring } from '../panels/wiring'

export interface TabsModule {
  initTabs(ctx: AppContext): TabsApi
}

let tabs: TabsApi | null = null
let desktopApi: DesktopApi | null = null

export function getTabs(): TabsApi | null {
  return tabs
}

export function getDesktop(): DesktopApi | null {
  return desktopApi
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err)
}

/** Reads a file for the workspace: through the bridge, or the host's file service before it starts. */
export async function readPath(path: string): Promise<string> {
  if (desktopApi) return desktopApi.readText(path)
  if (!isDesktopHost()) throw new Error('no file system')
  const { readPathEarly } = await import('../desktop/bridge')
  return readPathEarly(path, wiring.decodeText)
}

export function appContext(): AppContext {
  return {
    panels, ui, h, t, toast, icons, MODES,
    buildPanel, createEditorFor, setText, setActive, setMode, getText, getJSON,
    serialize: (panel, kind) => wiring.serialize(panel, kind),
    quickSave: async (panel) => {
      const answer = await wiring.quickSave(panel)
      return answer !== false && !panel.dirty
    },
    openModal, showDropdown, closeDropdown,
    applySchema: (panel, spec, opts) => wiring.applySchema(panel, spec, opts),
    updateNameEl, onEditorChange,
    toggleCompare: (on) => wiring.toggleCompare(on),
    activePanel, indentStr, flushAutosave, forgetPanel, copyText,
    desktop: () => desktopApi,
    transformPanel,
    gotoDiff: (step) => wiring.gotoDiff(step),
    compareOn: () => wiring.compareOn(),
    readPath,
    applyTranslations,
  }
}

/** The documents of the older two-panel version, or the welcome document. */
export function legacyDocs(): LegacyDoc[] {
  const list: LegacyDoc[] = []
  const left = LS.raw('doc.left')
  for (const side of ['left', 'right'] as const) {
    const text = LS.raw('doc.' + side)
    if (text === undefined) continue
    if (side === 'right' && text === left) continue
    const name = typeof ui.names?.[side] === 'string' && ui.names[side] ? ui.names[side] : 'document.json'
    const mode = isMode(ui.modes?.[side]) ? ui.modes[side] : 'tree'
    list.push({ text, name, mode, dirty: false })
  }
  if (!list.length) list.push({ text: welcomeDocument, name: 'document.json', mode: 'tree', dirty: false })
  return list
}

async function startDesktop(tabsApi: TabsApi): Promise<void> {
  const { initDesktop } = await import('../desktop/bridge')
  const ctx: DesktopContext = {
    panels, setText, setActive, toast, t,
    decodeText: (bytes) => wiring.decodeText(bytes), isCsvName: (name) => wiring.isCsvName(name),
    csvImportDialog: (...args: unknown[]) => wiring.csvImportDialog(...args),
    updateNameEl, activePanel, ui, saveUi, openModal, h,
    serialize: (panel, kind) => wiring.serialize(panel, kind),
    LS, flushAutosave, getLang, tabs: tabsApi,
  }
  desktopApi = await initDesktop(ctx)
  wiring.desktop = () => desktopApi
  tabsApi.render()
}

/** The start-up wiring; settles when the page is ready. */
export async function startWorkspace(tabsModule: TabsModule | null, workspace: HTMLElement): Promise<void> {
  applyTheme()
  registerTableJsonGetter((el) => {
    const section = el.closest<HTMLElement>('section.panel')
    const panel = section?.dataset.side ? panels[section.dataset.side] : undefined
    if (!panel || panel.mode === 'text') return undefined
    try {
      return getJSON(panel)
    } catch {
      return undefined
    }
  })
  setLang(getLang())
  translateEditorDom(getLang())
  updateLangToggle()

  try {
    if (!tabsModule) throw new Error('workspace module unavailable')
    const api = tabsModule.initTabs(appContext())
    tabs = api
    wiring.persist = (panel, text) => api.persist(panel, text)
    appHooks.change.push((panel) => api.changed(panel))
    await api.restore({ legacy: legacyDocs() })
  } catch (err) {
    // The page stays usable (theme, menus, storage flush) even when the workspace cannot start.
    toast(messageOf(err), { type: 'error' })
  }
  applyTranslations()
  document.getElementById('lang-toggle')?.addEventListener('click', () => switchLanguage(nextLang()))
  if (tabs) {
    const api = tabs
    appHooks.lang.push(() => api.render())
  }
  if (tabs && isDesktopHost()) {
    try {
      await startDesktop(tabs)
    } catch (err) {
      toast(messageOf(err), { type: 'error' })
    }
  }
  document.getElementById('theme-toggle')?.addEventListener('click', toggleTheme)
  startMobileMenu()
  wireCompareBar()
  const fileInput = document.getElementById('file-input') as HTMLInputElement
  fileInput.multiple = true
  fileInput.addEventListener('change', () => {
    for (const f of fileInput.files ?? []) wiring.openLocalFile(f)
    fileInput.value = ''
  })
  const scheme = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null
  scheme?.addEventListener?.('change', () => {
    if (!ui.theme) applyTheme()
  })
  window.addEventListener('beforeunload', () => void tabs?.flush())
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void tabs?.flush()
  })
  window.addEventListener('dragover', (e) => e.preventDefault())
  window.addEventListener('drop', (e) => {
    e.preventDefault()
    for (const f of e.dataTransfer?.files ?? []) wiring.openLocalFile(f)
  })
  const w = window as unknown as Record<string, unknown>
  Object.defineProperty(window, 'editorLeft', { configurable: true, get: () => (panels as any).left?.editor })
  Object.defineProperty(window, 'editorRight', { configurable: true, get: () => (panels as any).right?.editor })
  w.velmorTabs = tabs
  void workspace
  document.body.setAttribute('data-ready', '1')
}

function wireCompareBar(): void {
  document.getElementById('cmp-prev')?.addEventListener('click', () => wiring.gotoDiff(-1))
  document.getElementById('cmp-next')?.addEventListener('click', () => wiring.gotoDiff(1))
  document.getElementById('cmp-close')?.addEventListener('click', () => wiring.toggleCompare(false))
  document.getElementById('cmp-refresh')?.addEventListener('click', () => wiring.refreshCompare())
}

/** The first step after the workspace module has loaded. */
export function startApp(tabsModule: TabsModule | null): Promise<void> {
  document.documentElement.lang = getLang()
  document.body.classList.add('is-desktop', 'flavor-desktop')
  const set = (id: string, svg: string) => {
    const el = document.getElementById(id)
    if (el) el.innerHTML = svg
  }
  set('hamburger', icons.menu)
  set('cmp-prev', icons.up)
  set('cmp-next', icons.down)
  set('cmp-close', icons.close)
  buildMenuBar()
  return startWorkspace(tabsModule, document.getElementById('workspace')!)
}
