/** The panel's header: its name and the row of tool buttons. */
import { h } from '../kit/dom'
import { report } from '../kit/toast'
import { feature } from '../base/features'
import { toggleFullscreen } from './fullscreen'
import type { Panel } from '../base/panel-shape'
import { toolButton, toolButtons } from './tool-buttons'

/** The header of the panel `id`, with the buttons the panel keeps a hold of. */
export function buildToolbar(panel: Panel, id: string, nameEl: HTMLSpanElement): { header: HTMLDivElement; moreBtn: HTMLButtonElement; fsBtn: HTMLButtonElement } {
  const moreBtn = toolButton('btn.more', 'more', '', () => report(() => feature('tools').moreMenu(panel, moreBtn)))
  const fsBtn = toolButton('btn.fullscreen', 'expand', 'icon-only', () => toggleFullscreen(panel))
  const header = h('div', { class: 'panel-head' },
    h('span', { class: 'panel-title' }, h('span', { class: 'side-badge', 'data-i18n': id === 'left' ? 'left' : 'right' }), nameEl),
    h('div', { class: 'panel-tools' },
      ...toolButtons(panel),
      moreBtn,
      fsBtn))
  return { header, moreBtn, fsBtn }
}
