/** The window-wide shortcut listener (capture phase, inert while the modal dialog is open). */
import { isModalOpen } from '../kit/modal'
import { isDropdownOpen } from '../kit/dropdown'
import { hotkeysDialog } from './hotkeys-dialog'
import { matchHotkey, viewKey, type HotkeyAction, type HotkeyHit, type KeyContext, type ViewKey } from './hotkey-match'
import { ui } from '../base/settings'
import { activePanel, toggleFullscreen, type Panel } from '../panels/panel'
import { EDITOR_POPUPS, inTextView, TREE_OR_TABLE_VIEW, VIEW_SEARCH_BOX } from '../panels/editor-adapter'
import { contributedCommands, feature, optionalFeature } from '../base/features'
import { report } from '../kit/toast'

const TYPING_SELECTOR = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]'
/** Fields inside the tree and table views whose keys are their own: a key or value being edited,
 * the search box. */
const VIEW_FIELD = `[contenteditable]:not([contenteditable="false"]), ${VIEW_SEARCH_BOX}`

function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  return target.matches(TYPING_SELECTOR) || inTextView(target)
}

function inTreeOrTable(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(TREE_OR_TABLE_VIEW) !== null && target.closest(VIEW_FIELD) === null
}

/** Hands the tree or table view the key it is to hear in place of `e` (see `viewKey`): the
 * original goes no further, and its default is prevented when the view's handler prevents it. */
function handToView(e: KeyboardEvent, key: ViewKey): void {
  e.stopPropagation()
  const heard = new KeyboardEvent('keydown', {
    key: key.key, code: e.code, ctrlKey: e.ctrlKey, metaKey: e.metaKey, shiftKey: key.shiftKey,
    bubbles: true, cancelable: true, composed: true,
  })
  e.target?.dispatchEvent(heard)
  if (heard.defaultPrevented) e.preventDefault()
}

function keyContext(e: KeyboardEvent): KeyContext {
  const mobileMenuOpen = document.documentElement.classList.contains('mm-lock')
  return {
    modalOpen: isModalOpen(),
    compareOn: optionalFeature('compare')?.isOn() ?? false,
    fullscreen: document.body.classList.contains('has-fullscreen'),
    // The window's capture listener hears Escape before the dropdown's and the mobile menu's
    // document listeners; when they take it, full screen must stay.
    escapeOwned: isDropdownOpen() || mobileMenuOpen || document.querySelector(EDITOR_POPUPS) !== null,
    typing: isTyping(e.target),
    treeOrTable: inTreeOrTable(e.target),
    withinTreeOrTable: e.target instanceof Element && e.target.closest(TREE_OR_TABLE_VIEW) !== null,
  }
}

const onPanel: Partial<Record<HotkeyAction, (p: Panel) => unknown>> = {
  save: (p) => feature('exchange').quickSave(p),
  saveAs: (p) => feature('exchange').saveAsDialog(p),
  exitFullscreen: (p) => toggleFullscreen(p, false),
}

/** Runs a shortcut's operation; one that needs a panel (every contributed command does) does
 * nothing while there is none. */
export function runHotkey(hit: HotkeyHit): void {
  const { command } = hit
  const withPanel = command ? (p: Panel) => command.run(p) : onPanel[hit.action]
  if (withPanel) {
    const panel = activePanel()
    if (panel) report(() => withPanel(panel))
    return
  }
  const action = hit.action
  if (action === 'open') report(() => feature('exchange').openFileDialog(activePanel()?.side ?? ui.active))
  else if (action === 'hotkeys') hotkeysDialog()
  else if (action === 'nextDiff') report(() => feature('compare').step(1))
  else if (action === 'prevDiff') report(() => feature('compare').step(-1))
}

/** Installs the listener once, when the main module loads: the keys are live before any panel. */
export function installHotkeys(): void {
  window.addEventListener('keydown', (e) => {
    const ctx = keyContext(e)
    const hit = matchHotkey(e, ctx, contributedCommands())
    if (!hit) {
      const key = viewKey(e, ctx)
      if (key) handToView(e, key)
      return
    }
    if (hit.prevent) e.preventDefault()
    try {
      runHotkey(hit)
    } catch (err) {
      console.error(err)
    }
  }, true)
}
