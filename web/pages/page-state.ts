/** What the information pages decide before touching the page: language, theme, the menu's icons
 * and the current entry. No DOM. */

import { themeFor } from '../kit/kit'

export type PageLang = 'ru' | 'en'
export type PageTheme = 'dark' | 'light'

const PAGE_LANGS: readonly PageLang[] = ['ru', 'en']

/** The stored language when it is one of the two the pages are written in, else Russian. */
export function pageLang(stored: string | null | undefined): PageLang {
  return PAGE_LANGS.find((lang) => lang === stored) ?? 'ru'
}

/** The language the language button switches to. */
export function otherLang(lang: string): PageLang {
  return lang === 'ru' ? 'en' : 'ru'
}

/**
 * The theme from the editor's stored interface state (its JSON text), read as the editor reads it;
 * unreadable text counts as no theme stored.
 */
export function pageTheme(uiText: string | null | undefined, systemDark: boolean): PageTheme {
  let state: unknown
  try {
    state = JSON.parse(uiText ?? '{}') ?? {}
  } catch {
    state = {}
  }
  const theme = typeof state === 'object' && state !== null ? (state as { theme?: unknown }).theme : undefined
  return themeFor(theme, systemDark)
}

/** The narrow-screen menu's icon for a link target. */
export type PageMenuIcon = 'home' | 'info' | 'lock' | 'blog' | 'license' | 'download' | 'file'

const ICON_BY_TARGET: ReadonlyMap<string, PageMenuIcon> = new Map([
  ['/', 'home'], ['/about.html', 'info'], ['/privacy.html', 'lock'], ['/blog/', 'blog'],
  ['/licenses.html', 'license'], ['/download/', 'download'],
])

export function menuIconFor(target: string): PageMenuIcon {
  return ICON_BY_TARGET.get(target) ?? 'file'
}

/** The page's path as the menu compares it: without a trailing "index.html". */
export function currentPath(pathname: string): string {
  return pathname.endsWith('index.html') ? pathname.slice(0, -'index.html'.length) : pathname
}

/** Whether a link target is the page being shown (every blog page counts as the blog). */
export function isCurrentTarget(target: string, current: string): boolean {
  return target === current || (target === '/blog/' && current.startsWith('/blog/'))
}
