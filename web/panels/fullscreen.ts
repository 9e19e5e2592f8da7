/** One panel over the whole window. */
import { h } from '../kit/dom'
import { icons } from '../kit/icons'
import { applyTranslations } from '../i18n/i18n'
import { panels } from './registry'
import type { Panel } from '../base/panel-shape'

export function toggleFullscreen(panel: Panel | undefined, on?: boolean): void {
  if (!panel) return
  const want = on ?? !panel.el.classList.contains('fullscreen')
  for (const p of Object.values(panels)) p.el.classList.remove('fullscreen')
  if (want) panel.el.classList.add('fullscreen')
  document.body.classList.toggle('has-fullscreen', want)
  const key = want ? 'btn.exitFullscreen' : 'btn.fullscreen'
  panel.fsBtn.innerHTML = want ? icons.shrink : icons.expand
  panel.fsBtn.append(h('span', { class: 'tool-label', 'data-i18n': key }))
  panel.fsBtn.setAttribute('data-i18n-title', key)
  applyTranslations(panel.header)
}
