/** The audit of the Russian layer, run in the page: every text and watched attribute of the editor
 * component outside the areas that hold the user's data, whose Latin words are not names that stay
 * Latin in Russian too (JSON, the names of keys, the query languages, null and the like). The page
 * watcher's own selectors say what the component and the user's data are. */
export function latinLeftInComponent({ component, skip }: { component: string; skip: string }): string[] {
  const LATIN_NAMES = /\b(JSON Query|JSONPath|JMESPath|JSON|Ctrl|Shift|Alt|Enter|Esc|Delete|null|true|false|URL|KB|MB|[A-Z])\b/g
  const inComponent = (el: Element) => {
    for (let e: Element | null = el; e && e !== document.body && e !== document.documentElement; e = e.parentElement) {
      if (e.matches(component)) return true
    }
    return false
  }
  const left: string[] = []
  const note = (where: Element, text: string | null) => {
    if (text && /[A-Za-z]/.test(text.replace(LATIN_NAMES, '').replace(/#[0-9a-fA-F]{3,8}\b/g, ''))) left.push(`${where.className || where.tagName}: ${text.trim()}`)
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT)
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.nodeType === Node.TEXT_NODE ? n.parentElement : (n as Element)
    if (!el || !inComponent(el) || el.closest(skip) || el.closest('style, script')) continue
    if (n.nodeType === Node.TEXT_NODE) {
      if (!(el as HTMLElement).isContentEditable) note(el, (n as Text).data)
    } else {
      for (const name of ['title', 'aria-label', 'placeholder']) note(el, el.getAttribute(name))
    }
  }
  return [...new Set(left)]
}
