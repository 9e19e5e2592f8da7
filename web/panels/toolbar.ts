/** The panel's header: its name and the row of tool buttons. */
import { h } from '../kit/dom'
import { icons, type IconName } from '../kit/icons'
import { report } from '../kit/toast'
import { feature } from '../shell/features'
import { toggleFullscreen } from './fullscreen'
import type { Panel } from './panel'

function toolButton(key: string, icon: IconName, extra: string, onclick: () => void): HTMLButtonElement {
  return h('button', {
    type: 'button', class: extra ? `tool ${extra}` : 'tool', 'data-i18n-title': key, onclick,
    html: icons[icon],
  }, h('span', { class: 'tool-label', 'data-i18n': key }))
}

/** The header of the panel `id`, with the buttons the panel keeps a hold of. */
export function buildToolbar(panel: Panel, id: string, nameEl: HTMLSpanElement): { header: HTMLDivElement; moreBtn: HTMLButtonElement; fsBtn: HTMLButtonElement } {
  const moreBtn = toolButton('btn.more', 'more', '', () => report(() => feature('tools').moreMenu(panel, moreBtn)))
  const fsBtn = toolButton('btn.fullscreen', 'expand', 'icon-only', () => toggleFullscreen(panel))
  const header = h('div', { class: 'panel-head' },
    h('span', { class: 'panel-title' }, h('span', { class: 'side-badge', 'data-i18n': id === 'left' ? 'left' : 'right' }), nameEl),
    h('div', { class: 'panel-tools' },
      toolButton('btn.open', 'open', 'icon-only', () => report(() => feature('exchange').openFileDialog(id))),
      toolButton('btn.save', 'save', 'icon-only', () => report(() => feature('exchange').saveAsDialog(panel))),
      h('span', { class: 'sep' }),
      toolButton('btn.format', 'format', '', () => report(() => feature('tools').formatPanel(panel, 'format'))),
      toolButton('btn.smart', 'smart', 'icon-only', () => report(() => feature('tools').formatPanel(panel, 'smart'))),
      toolButton('btn.compact', 'compact', 'icon-only', () => report(() => feature('tools').formatPanel(panel, 'compact'))),
      toolButton('btn.repair', 'repair', '', () => report(() => feature('tools').repairPanel(panel))),
      toolButton('btn.schema', 'schema', 'icon-only schema-btn', () => report(() => feature('schema').schemaDialog(panel))),
      moreBtn,
      fsBtn))
  return { header, moreBtn, fsBtn }
}
