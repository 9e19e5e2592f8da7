/** The information pages' script: the editor's language and theme, the language button, the Tools
 * dropdown's keys and the narrow-screen menu. Runs once per page load; exports nothing. */
import { arrowFocus, createMobileMenu, menuIcons, menuRow, menuSection } from '../kit/kit'
import { LS } from '../base/storage'
import { isDesktopHost } from '../base/host-detect'
import { currentPath, isCurrentTarget, menuIconFor, otherLang, pageLang, pageTheme } from './page-state'

const LANG_KEY = 'lang'
const UI_KEY = 'ui'

const root = document.documentElement

function applyPageLang(lang: string): void {
  root.lang = lang
  for (const el of document.querySelectorAll<HTMLElement>('[data-lang-block]')) el.hidden = el.dataset.langBlock !== lang
  const toggle = document.getElementById('lang-toggle')
  if (toggle) toggle.textContent = lang === 'ru' ? 'EN' : 'RU'
  const title = document.querySelector<HTMLMetaElement>(`meta[name="title-${lang}"]`)
  if (title) document.title = title.content
}

const systemDark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches
root.dataset.theme = pageTheme(LS.raw(UI_KEY), systemDark)
applyPageLang(pageLang(LS.raw(LANG_KEY)))

// Inside the host the web tool pages do not exist.
if (isDesktopHost()) for (const el of document.querySelectorAll('.nav-tools, .footer-tools')) el.remove()

const langToggle = document.getElementById('lang-toggle')
langToggle?.addEventListener('click', () => {
  const lang = otherLang(root.lang)
  LS.setRaw(LANG_KEY, lang)
  applyPageLang(lang)
})

// The Tools dropdown: a click elsewhere closes it; Escape and the arrows work inside it.
document.addEventListener('click', (e) => {
  for (const d of document.querySelectorAll<HTMLDetailsElement>('details.nav-tools[open]')) {
    if (!d.contains(e.target as Node)) d.open = false
  }
})
document.addEventListener('keydown', (e) => {
  const open = document.querySelector<HTMLDetailsElement>('details.nav-tools[open]')
  if (!open) return
  if (e.key === 'Escape') {
    open.open = false
    open.querySelector('summary')?.focus()
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    arrowFocus([...open.querySelectorAll<HTMLElement>('.nav-tools-list a')], e)
  }
})

const header = document.querySelector<HTMLElement>('body > header')
const nav = header?.querySelector('nav')
if (header && nav) {
  const here = currentPath(location.pathname)
  const label = (el: Element): string => {
    const block = [...el.children].find((c) => c instanceof HTMLElement && c.dataset.langBlock === root.lang)
    return (block ?? el).textContent?.trim() ?? ''
  }
  const build = (): Node => {
    const list = document.createDocumentFragment()
    for (const child of nav.children) {
      if (child instanceof HTMLAnchorElement) {
        const href = child.getAttribute('href') ?? ''
        list.append(menuRow({ label: label(child), href, icon: menuIcons[menuIconFor(href)], current: isCurrentTarget(href, here) }))
      } else if (child instanceof HTMLDetailsElement && child.classList.contains('nav-tools')) {
        const summary = child.querySelector('summary')
        const items = [...child.querySelectorAll<HTMLAnchorElement>('.nav-tools-list a:not(.nav-tools-home)')].map((a) => {
          const href = a.getAttribute('href') ?? ''
          const current = a.hasAttribute('aria-current') || (a.hasAttribute('data-tool') && isCurrentTarget(href, here))
          return menuRow({ label: label(a), href, current })
        })
        list.append(menuSection({ label: summary ? label(summary) : '', icon: menuIcons.tools, id: 'tools', items }))
      }
    }
    return list
  }
  const menuLabel = () => (root.lang === 'en' ? 'Menu' : 'Меню')
  const button = document.createElement('button')
  button.className = 'pill mm-burger'
  button.type = 'button'
  button.id = 'hamburger'
  button.innerHTML = menuIcons.menu
  header.append(button)
  root.classList.add('has-mm')
  const labelButton = () => {
    button.setAttribute('aria-label', menuLabel())
    button.title = menuLabel()
  }
  labelButton()
  const menu = createMobileMenu({ button, header, label: menuLabel(), build })
  langToggle?.addEventListener('click', () => {
    labelButton()
    menu.rebuild()
  })
}
