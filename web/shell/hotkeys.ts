/** The window-wide shortcut listener (capture phase, inert while the modal dialog is open). */
import { isModalOpen } from './modal'
import { isDropdownOpen } from './dropdown'
import { hotkeysDialog } from './hotkeys-dialog'
import { matchHotkey, type HotkeyAction, type KeyContext } from './hotkey-match'
import { ui } from './settings'
import { activePanel, toggleFullscreen, type Panel } from '../panels/panel'
import { wiring } from '../panels/wiring'

const TYPING_SELECTOR = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]'
const EDITOR_POPUP_SELECTOR = '.jse-modal, .jse-absolute-popup'

function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  return target.matches(TYPING_SELECTOR) || target.closest('.cm-editor') !== null
}

function keyContext(e: KeyboardEvent): KeyContext {
  const mobileMenuOpen = document.documentElement.classList.contains('mm-lock')
  return {
    modalOpen: isModalOpen(),
    compareOn: wiring.compareOn(),
    fullscreen: document.body.classList.contains('has-fullscreen'),
    // The window's capture listener hears Escape before the dropdown's and the mobile menu's
    // document listeners; when they take it, full screen must stay.
    escapeOwned: isDropdownOpen() || mobileMenuOpen || document.querySelector(EDITOR_POPUP_SELECTOR) !== null,
    typing: isTyping(e.target),
  }
}

function report(result: unknown): void {
  // The operations report their own failures; a rejected promise must not go unhandled.
  if (result instanceof Promise) result.catch((err) => console.error(err))
}

const onPanel: Partial<Record<HotkeyAction, (p: Panel) => unknown>> = {
  save: (p) => wiring.quickSave(p),
  saveAs: (p) => wiring.saveAsDialog(p),
  format: (p) => wiring.formatPanel(p, 'format'),
  compact: (p) => wiring.formatPanel(p, 'compact'),
  smart: (p) => wiring.formatPanel(p, 'smart'),
  repair: (p) => wiring.repairPanel(p),
  exitFullscreen: (p) => toggleFullscreen(p, false),
}

/** Runs a shortcut's operation; one that needs a panel does nothing while there is none. */
export function runHotkey(action: HotkeyAction): void {
  const withPanel = onPanel[action]
  if (withPanel) {
    const panel = activePanel()
    if (panel) report(withPanel(panel))
    return
  }
  if (action === 'open') report(wiring.openFileDialog(activePanel()?.side ?? ui.active))
  else if (action === 'hotkeys') hotkeysDialog()
  else if (action === 'nextDiff') wiring.gotoDiff(1)
  else if (action === 'prevDiff') wiring.gotoDiff(-1)
}

/** Installs the listener once, when the main module loads: the keys are live before any panel. */
export function installHotkeys(): void {
  window.addEventListener('keydown', (e) => {
    const hit = matchHotkey(e, keyContext(e))
    if (!hit) return
    if (hit.prevent) e.preventDefault()
    try {
      runHotkey(hit.action)
    } catch (err) {
      console.error(err)
    }
  }, true)
}
