/** The shared kit module: what the narrow-screen menu and the information pages share with the
 * editor page. */
import { applyAttrs, appendChildren, type Child } from './dom'

export { menuIcons } from './icons'

/** The kit's element builder: the rules of `h`, with an attributes object always given. */
export function kitH(tag: string, attrs: Record<string, unknown>, ...children: Child[]): HTMLElement {
  const el = document.createElement(tag)
  applyAttrs(el, attrs)
  appendChildren(el, children)
  return el
}
