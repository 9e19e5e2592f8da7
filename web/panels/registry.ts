/** The panels by tab id, apart from what they do. */
import type { Panel } from '../base/panel-shape'

/** The registry of panels by tab id. The workspace adds the non-enumerable `left`/`right`. */
export const panels: Record<string, Panel> = {}

export function quotedPanelName(id: string): string {
  return '«' + (Object.hasOwn(panels, id) ? panels[id].name : '') + '»'
}
