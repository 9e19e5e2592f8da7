/** The window-wide shortcut listener (capture phase, inert while the modal dialog is open). */
import { isModalOpen } from './modal'
import { isDropdownOpen } from './dropdown'
import { activePanel, toggleFullscreen } from '../panels/panel'

export interface Hotkey {
  /** True when the event is this shortcut. */
  match: (e: KeyboardEvent) => boolean
  run: (e: KeyboardEvent) => void
}

/** Shortcuts registered by the menus; the first match runs. */
export const hotkeys: Hotkey[] = [
  {
    // An open dropdown takes Escape for itself (its own listener closes it).
    match: (e) => e.key === 'Escape' && !isDropdownOpen() && document.body.classList.contains('has-fullscreen'),
    run: () => toggleFullscreen(activePanel(), false),
  },
]

export function installHotkeys(): void {
  window.addEventListener('keydown', (e) => {
    if (isModalOpen() || e.defaultPrevented) return
    const hit = hotkeys.find((k) => k.match(e))
    if (!hit) return
    e.preventDefault()
    try {
      hit.run(e)
    } catch (err) {
      // A shortcut with nothing to act on (no panel yet) does nothing.
      console.error(err)
    }
  }, true)
}
