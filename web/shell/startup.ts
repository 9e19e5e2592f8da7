/** Start-up wiring: from the loaded workspace module to a ready page. */
import { h } from '../kit/dom'
import { icons } from '../kit/icons'
import { report, toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { openModal } from '../kit/modal'
import { showDropdown, closeDropdown } from '../kit/dropdown'
import { copyText } from '../kit/clipboard'
import { LS } from '../base/storage'
import { followsSystemTheme } from '../kit/kit'
import { ui, saveUi, indentStr, isDesktopHost } from '../base/settings'
import { applyTheme, toggleTheme } from './theme'
import { buildMenuBar, startMobileMenu } from './menus'
import { welcomeDocument } from './welcome'
import type { LegacyDoc, TabsApi } from '../base/context'
import type { AppContext, DesktopContext } from '../panels/context'
import { feature, installFeature, optionalFeature } from '../base/features'
import { t, getLang, setLang, applyTranslations, switchLanguage, nextLang, updateLangToggle, type LanguageParts } from '../i18n/i18n'
import { translateEditorDom } from '../i18n/editor-ru'
import {
  panels, buildPanel, createEditorFor, ensureEditor, setText, setActive, setMode, getText, getJSON, updateNameEl,
  onEditorChange, activePanel, settleEditors, flushAutosave, forgetPanel, transformPanel, beginSave, MODES,
} from '../panels/panel'
import { isMode } from '../base/modes'
import { decodeText, isCsvName } from '../exchange/decode'

export interface TabsModule {
  initTabs(ctx: AppContext): TabsApi
}


/** Reads a file for the workspace: through the bridge, or the host's file service before it starts. */
export async function readPath(path: string): Promise<string> {
  const desktop = optionalFeature('desktop')
  if (desktop) return desktop.readText(path)
  if (!isDesktopHost()) throw new Error('no file system')
  const { readPathEarly } = await import('../desktop/bridge')
  return readPathEarly(path, decodeText)
}

export function appContext(): AppContext {
  return {
    panels, ui, h, t, toast, icons, MODES,
    buildPanel, createEditorFor, ensureEditor, setText, setActive, setMode, getText, getJSON,
    serialize: (panel, kind) => feature('exchange').serialize(panel, kind),
    quickSave: async (panel) => {
      const answer = await feature('exchange').quickSave(panel)
      return answer && !panel.dirty
    },
    openModal, showDropdown, closeDropdown,
    // A stored schema is applied again quietly; without the schema feature the tab opens without it.
    applySchema: async (panel, spec, opts) => {
      await optionalFeature('schema')?.applySchema(panel, spec, opts)
    },
    updateNameEl, onEditorChange,
    toggleCompare: (on) => report(() => feature('compare').toggle(on)),
    activePanel, indentStr, flushAutosave, forgetPanel, copyText,
    desktop: () => optionalFeature('desktop'),
    transformPanel,
    gotoDiff: (step) => report(() => feature('compare').step(step)),
    compareOn: () => optionalFeature('compare')?.isOn() ?? false,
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
    decodeText, isCsvName,
    csvImportDialog: (input) => feature('exchange').csvImportDialog(input),
    updateNameEl, activePanel, ui, saveUi, openModal, h,
    serialize: (panel, kind) => feature('exchange').serialize(panel, kind),
    beginSave, LS, settleEditors, flushAutosave, getLang, tabs: tabsApi,
  }
  installFeature('desktop', await initDesktop(ctx))
  tabsApi.render()
}

/** The start-up wiring; settles when the page is ready. */
export async function startWorkspace(tabsModule: TabsModule | null, languageParts: LanguageParts): Promise<void> {
  applyTheme()
  setLang(getLang())
  translateEditorDom(getLang())
  updateLangToggle()

  let tabs: TabsApi | null = null
  try {
    if (!tabsModule) throw new Error(t('toast.workspaceFailed'))
    tabs = tabsModule.initTabs(appContext())
    installFeature('tabs', tabs)
    await tabs.restore({ legacy: legacyDocs() })
  } catch (err) {
    // The page stays usable (theme, menus, storage flush) even when the workspace cannot start.
    toast(errorText(err), { type: 'error' })
  }
  applyTranslations()
  document.getElementById('lang-toggle')?.addEventListener('click', () => report(() => switchLanguage(nextLang(), languageParts)))
  if (tabs && isDesktopHost()) {
    try {
      await startDesktop(tabs)
    } catch (err) {
      toast(errorText(err), { type: 'error' })
    }
  }
  // After the files named at start have opened: a restored tab that one of them covers is not
  // drawn for nothing.
  tabs?.mountShown()
  document.getElementById('theme-toggle')?.addEventListener('click', toggleTheme)
  startMobileMenu()
  wireCompareBar()
  const fileInput = document.getElementById('file-input') as HTMLInputElement
  fileInput.multiple = true
  fileInput.addEventListener('change', () => {
    const files = [...(fileInput.files ?? [])]
    if (files.length) report(() => feature('exchange').openLocalFiles(files))
    fileInput.value = ''
  })
  const scheme = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null
  scheme?.addEventListener?.('change', () => {
    if (followsSystemTheme(ui.theme)) applyTheme()
  })
  window.addEventListener('beforeunload', () => void tabs?.flush())
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void tabs?.flush()
  })
  window.addEventListener('dragover', (e) => e.preventDefault())
  window.addEventListener('drop', (e) => {
    e.preventDefault()
    const files = [...(e.dataTransfer?.files ?? [])]
    if (files.length) report(() => feature('exchange').openLocalFiles(files))
  })
  const w = window as unknown as Record<string, unknown>
  Object.defineProperty(window, 'editorLeft', { configurable: true, get: () => (panels as any).left?.editor })
  Object.defineProperty(window, 'editorRight', { configurable: true, get: () => (panels as any).right?.editor })
  w.velmorTabs = tabs
  document.body.setAttribute('data-ready', '1')
}

function wireCompareBar(): void {
  const on = (id: string, action: () => void) =>
    document.getElementById(id)?.addEventListener('click', () => report(action))
  on('cmp-prev', () => feature('compare').step(-1))
  on('cmp-next', () => feature('compare').step(1))
  on('cmp-close', () => feature('compare').toggle(false))
  on('cmp-refresh', () => feature('compare').refresh())
}

/** The first step after the workspace module has loaded. */
export function startApp(tabsModule: TabsModule | null, languageParts: LanguageParts): Promise<void> {
  document.documentElement.lang = getLang()
  document.body.classList.add('is-desktop', 'flavor-desktop')
  const set = (id: string, svg: string) => {
    const el = document.getElementById(id)
    if (el) el.innerHTML = svg
  }
  set('hamburger', icons.menu)
  buildMenuBar()
  return startWorkspace(tabsModule, languageParts)
}
