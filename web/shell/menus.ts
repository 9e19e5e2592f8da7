/** The menu bar and the narrow-screen menu. */
import { h } from './dom'

/** Fills the menu bar `mainmenu`. */
export function buildMenuBar(): void {
  const nav = document.getElementById('mainmenu')
  if (nav && !nav.firstChild) nav.append(h('span', { class: 'menu-placeholder' }))
}
