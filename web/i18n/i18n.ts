/** The current language, the lookup `t`, texts for marked page elements, and the run-time switch. */
import { dictionary, type Lang } from './dictionary'
import { LS } from '../base/storage'
import { unavailableText } from '../base/features'

export type { Lang }

/** Storage key (behind the "velmor." prefix) of the language: the bare code, never JSON. */
const LANG_KEY = 'lang'
const DEFAULT_LANG: Lang = 'ru'

function isLang(v: unknown): v is Lang {
  return typeof v === 'string' && Object.hasOwn(dictionary, v)
}

// Shared with the information pages, which read and write the same plain-text entry.
let current: Lang = (() => {
  const stored = LS.raw(LANG_KEY)
  return isLang(stored) ? stored : DEFAULT_LANG
})()

/** The current language: "ru" or "en". */
export function getLang(): Lang {
  return current
}

/** The language the language button switches to: the one that is not current. */
export function nextLang(): Lang {
  return current === 'ru' ? 'en' : 'ru'
}

function lookup(lang: Lang, key: string): string | undefined {
  const table = dictionary[lang]
  return Object.hasOwn(table, key) ? table[key] : undefined
}

/** A placeholder value as text; numbers in plain decimal form, never in exponent notation. */
function valueText(v: unknown): string {
  if (typeof v !== 'number' || !Number.isFinite(v)) return String(v)
  const s = String(v)
  const m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(s)
  if (!m) return s
  const digits = m[2] + (m[3] ?? '')
  const point = 1 + Number(m[4])
  const body = point >= digits.length ? digits + '0'.repeat(point - digits.length)
    : point <= 0 ? '0.' + '0'.repeat(-point) + digits
      : digits.slice(0, point) + '.' + digits.slice(point)
  return m[1] + body
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g

/**
 * The text of `key` in the current language, else in Russian, else the key itself. Each `{name}`
 * with a value is replaced in one pass, so an inserted value is never read as a placeholder or a
 * replacement pattern; placeholders without a value stay as they are.
 */
export function t(key: string, values?: Readonly<Record<string, string | number>>): string {
  const text = lookup(current, key) ?? lookup(DEFAULT_LANG, key) ?? key
  if (!values) return text
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(values, name) ? valueText(values[name]) : whole)
}

// The slots' sentence for a feature this build lacks follows the language like every other text.
unavailableText.sentence = () => t('toast.unavailable')

/** Turns the editor component's English error texts into Russian; the Russian layer installs it. */
export const toastText = {
  translate: (message: string): string => message,
}

/**
 * Makes `lang` current ("ru" when the dictionary lacks it), stores it and re-texts the page. A
 * storage that refuses the write leaves the language switched for this run.
 */
export function setLang(lang: string): void {
  current = isLang(lang) ? lang : DEFAULT_LANG
  LS.setRaw(LANG_KEY, current)
  if (typeof document === 'undefined') return
  document.documentElement.lang = current
  applyTranslations(document)
}

/**
 * Gives every marked element below `root` (not `root` itself) its texts. The aria pass runs after
 * the title pass, so an element with both ends with the `data-i18n-aria` text as its label.
 */
export function applyTranslations(root: ParentNode = document): void {
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n]')) el.textContent = t(el.dataset.i18n ?? '')
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-title]')) {
    const text = t(el.dataset.i18nTitle ?? '')
    el.title = text
    el.setAttribute('aria-label', text)
  }
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-aria]')) el.setAttribute('aria-label', t(el.dataset.i18nAria ?? ''))
  for (const el of root.querySelectorAll<HTMLElement>('[data-i18n-placeholder]')) {
    el.setAttribute('placeholder', t(el.dataset.i18nPlaceholder ?? ''))
  }
  for (const el of root.querySelectorAll<HTMLElement>('[data-lang-block]')) el.hidden = el.dataset.langBlock !== current
}

/** The language button shows the code of the language that its next click switches to. */
export function updateLangToggle(): void {
  const btn = typeof document === 'undefined' ? null : document.getElementById('lang-toggle')
  if (btn) btn.textContent = nextLang().toUpperCase()
}

/**
 * The places built by other modules that show language-dependent text. Start-up composes them
 * (`main.ts`) and hands them to `switchLanguage`, which calls them in the order of this list.
 */
export interface LanguageParts {
  /** Starts the Russian layer over the editor component for "ru", or stops it. */
  editorLayer(lang: Lang): void
  /** The editor component's query languages described in the current language. */
  queryLanguages(): unknown
  /** Every panel: new menu handlers and `queryLanguages` for its editor, its label, status and validity. */
  panels(queryLanguages: unknown): void
  /** Rewrites the compare count when compare mode is on, without expanding the trees. */
  compare(): void
  /** Builds the menu bar again (its marked elements are translated afterwards). */
  menuBar(): void
  /** Rebuilds the narrow-screen menu when it has been created. */
  mobileMenu(): void
  /** The tab strips and the window title. */
  workspace(): void
}

/**
 * Switches the interface to `lang` at run time and refreshes every place that shows
 * language-dependent text. A part that fails does not stop the others, so the interface never
 * stays half switched; the failure is thrown afterwards.
 */
export function switchLanguage(lang: string, parts: LanguageParts): void {
  const failures: unknown[] = []
  const step = (fn: () => void): void => {
    try {
      fn()
    } catch (err) {
      failures.push(err)
    }
  }
  step(() => setLang(lang))
  const now = current
  step(() => parts.editorLayer(now))
  let queryLanguages: unknown
  step(() => { queryLanguages = parts.queryLanguages() })
  step(updateLangToggle)
  step(() => parts.panels(queryLanguages))
  step(() => parts.compare())
  step(() => {
    parts.menuBar()
    const menu = typeof document === 'undefined' ? null : document.getElementById('mainmenu')
    if (menu) applyTranslations(menu)
  })
  step(() => parts.mobileMenu())
  step(() => parts.workspace())
  if (failures.length === 1) throw failures[0]
  if (failures.length > 1) throw new AggregateError(failures, `${failures.length} places failed to switch their language`)
}
