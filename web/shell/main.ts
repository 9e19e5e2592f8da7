/** The main module: loads the language, settings and listeners, then starts the workspace. */
import './kit'
import { onLanguageSwitch } from '../i18n/i18n'
import { localizedQueryLanguages, translateEditorDom } from '../i18n/editor-ru'
import { installDropdownListeners } from './dropdown'
import { installHotkeys } from './hotkeys'
import { retextPanels } from '../panels/panel'
import { buildMenuBar } from './menus'
import { startApp, type TabsModule } from './startup'
import '../exchange/install'
import { toast } from './toast'

export { applyTranslations } from '../i18n/i18n'

onLanguageSwitch('editorLayer', translateEditorDom)
onLanguageSwitch('queryLanguages', localizedQueryLanguages)
onLanguageSwitch('panels', retextPanels)
onLanguageSwitch('menuBar', buildMenuBar)
installDropdownListeners()
installHotkeys()

// The workspace module brings its own stylesheet; the dynamic import resolves once both are in.
let tabsModule: TabsModule | null = null
try {
  tabsModule = await import('../tabs/tabs')
} catch (err) {
  queueMicrotask(() => toast(err instanceof Error ? err.message : String(err), { type: 'error' }))
}
await startApp(tabsModule)
