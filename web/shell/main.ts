/** The main module: installs the features, loads the language, settings and listeners, then starts
 * the workspace. */
import type { LanguageParts } from '../i18n/i18n'
import { installEditorRu, localizedQueryLanguages, translateEditorDom } from '../i18n/editor-ru'
import { installDropdownListeners } from '../kit/dropdown'
import { installHotkeys } from './hotkeys'
import { optionalFeature } from '../base/features'
import { documentJsonAt, retextPanels } from '../panels/panel'
import { installTools } from '../panels/tools'
import { installSchema } from '../panels/schema'
import { installPaste } from '../panels/paste'
import { installExchange } from '../exchange/install'
import { installCompare } from '../compare/mode'
import { buildMenuBar, getMobileMenu } from './menus'
import { startApp, type TabsModule } from './startup'

export { applyTranslations } from '../i18n/i18n'

installExchange()
installTools()
installSchema()
installEditorRu({ documentJsonAt })
installCompare()
installPaste()

/** Every place that shows language-dependent text, in the order a language switch re-texts them. */
const languageParts: LanguageParts = {
  editorLayer: translateEditorDom,
  queryLanguages: localizedQueryLanguages,
  panels: retextPanels,
  compare: () => optionalFeature('compare')?.retext(),
  menuBar: buildMenuBar,
  mobileMenu: () => getMobileMenu()?.rebuild(),
  workspace: () => optionalFeature('tabs')?.render(),
}

installDropdownListeners()
installHotkeys()

// The workspace module brings its own stylesheet; the dynamic import resolves once both are in.
// When it cannot load, the start-up says so in the interface's language; the engine's own
// account of the failure goes to the console for whoever looks into it.
let tabsModule: TabsModule | null = null
try {
  tabsModule = await import('../tabs/tabs')
} catch (err) {
  console.error(err)
}
await startApp(tabsModule, languageParts)
