/** Light and dark themes: the stored choice, else the system's colour scheme. */
import { ui, saveUi } from '../base/settings'
import { icons } from '../kit/icons'
import { themeFor } from '../kit/kit'

/** The browser chrome's colour (meta `theme-color`) in each theme. */
export const THEME_COLORS = { light: '#0f766e', dark: '#111827' } as const

export function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches
}

export function currentTheme(): 'dark' | 'light' {
  return themeFor(ui.theme, systemPrefersDark())
}

/** Puts the current theme on the page: the html attribute, the theme colour and the button icon. */
export function applyTheme(): void {
  const theme = currentTheme()
  document.documentElement.dataset.theme = theme
  document.querySelector('meta[name="theme-color"]')?.setAttribute('content', THEME_COLORS[theme])
  const btn = document.getElementById('theme-toggle')
  if (btn) btn.innerHTML = theme === 'dark' ? icons.sun : icons.moon
  document.body.classList.toggle('jse-theme-dark', theme === 'dark')
}

/** Switches to the other theme and keeps the choice: from now on the system's scheme no longer counts. */
export function toggleTheme(): void {
  ui.theme = document.documentElement.dataset.theme === 'dark' ? 'light' : 'dark'
  saveUi()
  applyTheme()
}
