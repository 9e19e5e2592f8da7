/** The element builder every screen is made with. */

export type Attrs = Record<string, unknown> | null | undefined
export type Child = Node | string | number | null | undefined | false | Child[]

/** Applies `attrs` to `el`: null/absent/false skipped, `on*` listeners, `html` inner mark-up,
 * `class` the class text, true an empty attribute, anything else its text. */
export function applyAttrs(el: Element, attrs: Attrs): void {
  if (!attrs) return
  for (const name of Object.keys(attrs)) {
    const value = attrs[name]
    if (value === null || value === undefined || value === false) continue
    if (name.startsWith('on')) el.addEventListener(name.slice(2), value as EventListener)
    else if (name === 'html') el.innerHTML = String(value)
    else if (name === 'class') el.setAttribute('class', String(value))
    else el.setAttribute(name, value === true ? '' : String(value))
  }
}

/** Sets an attribute only when its value differs: setting the same value again still counts as a
 * change for the page's observers and the style. */
export function setAttr(el: Element, name: string, value: string): void {
  if (el.getAttribute(name) !== value) el.setAttribute(name, value)
}

/** Appends children (lists flattened one level; null, absent and false skipped). */
export function appendChildren(el: Element, children: Child[]): void {
  for (const child of children.flat(1) as Child[]) {
    if (child === null || child === undefined || child === false) continue
    el.append(child instanceof Node ? child : String(child))
  }
}

/** h(tag, attributes, ...children) -> a new element. */
export function h<K extends keyof HTMLElementTagNameMap>(tag: K, attrs?: Attrs, ...children: Child[]): HTMLElementTagNameMap[K]
export function h(tag: string, attrs?: Attrs, ...children: Child[]): HTMLElement
export function h(tag: string, attrs?: Attrs, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag)
  applyAttrs(el, attrs)
  appendChildren(el, children)
  return el
}
