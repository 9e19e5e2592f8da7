/** The panel's tool buttons, made from the commands the features contribute. */
import { h } from '../kit/dom'
import { icons, type IconName } from '../kit/icons'
import { report } from '../kit/toast'
import { contributedCommands, type Command } from '../base/features'
import type { Panel } from '../base/panel-shape'

const SECTIONS = ['file', 'document'] as const

export function toolButton(key: string, icon: IconName, extra: string, onclick: () => void): HTMLButtonElement {
  return h('button', {
    type: 'button', class: extra ? `tool ${extra}` : 'tool', 'data-i18n-title': key, onclick,
    html: Object.hasOwn(icons, icon) ? icons[icon] : '',
  }, h('span', { class: 'tool-label', 'data-i18n': key }))
}

/** The commands of the tool bar in their order: section by section, each in the order of its
 * contributions, except that a command goes before the one it names. */
export function toolbarOrder(commands: readonly Command[]): Command[] {
  const out: Command[] = []
  for (const section of SECTIONS) {
    const own = commands.filter((c) => c.toolbar?.section === section)
    const placed = own.filter((c) => !c.toolbar?.before)
    for (const c of own) {
      if (!c.toolbar?.before) continue
      const at = placed.findIndex((p) => p.id === c.toolbar?.before)
      placed.splice(at < 0 ? placed.length : at, 0, c)
    }
    out.push(...placed)
  }
  return out
}

/** The buttons of `panel`'s tool bar, a separator between sections. */
export function toolButtons(panel: Panel, commands: readonly Command[] = contributedCommands()): HTMLElement[] {
  const out: HTMLElement[] = []
  let section: string | undefined
  for (const command of toolbarOrder(commands)) {
    const place = command.toolbar!
    if (section !== undefined && place.section !== section) out.push(h('span', { class: 'sep' }))
    section = place.section
    out.push(toolButton(place.key ?? command.key, (command.icon ?? '') as IconName, place.classes ?? '',
      () => report(() => command.run(panel))))
  }
  return out
}
