/** The current language, the lookup `t`, and texts for marked page elements. */
import { dictionary } from './dictionary'
import { STORAGE_PREFIX } from '../shell/storage'

export type Lang = 'ru' | 'en'
const LANG_KEY = STORAGE_PREFIX + 'lang'

function readStoredLang(): Lang {
  try {
    const v = globalThis.localStorage?.getItem(LANG_KEY)
    return v && Object.hasOwn(dictionary, v) ? (v as Lang) : 'ru'
  } catch {
    return 'ru'
  }
}

let current: Lang = readStoredLang()

export function getLang(): Lang {
  return current
}

function lookup(lang: string, key: string): string | undefined {
  const table = Object.hasOwn(dictionary, lang) ? dictionary[lang] : undefined
  return table && Object.hasOwn(table, key) ? table[key] : undefined
}

/** The text of `key` in the current language (else Russian, else the key) with `{name}` values
 * inserted literally in one pass. */
export function t(key: string, values?: Record<string, string | number>): string {
  const text = lookup(current, key) ?? lookup('ru', key) ?? key
  if (!values) return text
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole)
}

/** Sets, stores and applies the language. */
export function setLang(lang: string): void {
  current = Object.hasOwn(dictionary, lang) ? (lang as Lang) : 'ru'
  try {
    globalThis.localStorage?.setItem(LANG_KEY, current)
  } catch {
    /* storage refused: the language still applies for this run */
  }
  document.documentElement.lang = current
  applyTranslations()
}

/** Gives every marked element below `root` (the whole document when omitted) its texts. */
export function applyTranslations(root: ParentNode = document): void {
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n]')) el.textContent = t(el.dataset.i18n!)
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-title]')) {
    const text = t(el.dataset.i18nTitle!)
    el.title = text
    el.setAttribute('aria-label', text)
  }
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-aria]')) el.setAttribute('aria-label', t(el.dataset.i18nAria!))
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-placeholder]')) el.setAttribute('placeholder', t(el.dataset.i18nPlaceholder!))
  for (const el of root.querySelectorAll<HTMLElement>('[data-lang-block]')) el.hidden = el.dataset.langBlock !== current
}
