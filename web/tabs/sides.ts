/** The registry's `left` and `right` entries, which the rest of the page reads as "the document
 * shown" and "the one compared with it", and the compare pair they follow. */
import { feature, optionalFeature } from '../base/features'
import { report } from '../kit/toast'
import type { Column } from './types'
import type { WorkspaceView } from './workspace'

export interface Sides {
  /** The left column of the compared pair, or null (also while the compare feature is missing). */
  compared(): Column | null
  /** The split strip's compare button: compares the two columns beside it, or stops comparing them. */
  compareStrip(i: number): void
}

/** Defines `left` (the compared pair's left tab, else the current tab) and `right` (the compared
 * pair's right tab, else nothing) on the registry, read anew at each access. */
export function createSides(view: WorkspaceView): Sides {
  const { ctx, state, cols, panel } = view
  const { panels } = ctx

  function compared(): Column | null {
    const i = optionalFeature('compare')?.comparedColumn()
    return i === null || i === undefined ? null : cols[i] ?? null
  }

  function compareStrip(i: number): void {
    report(() => {
      const compare = feature('compare')
      compare.toggle(!(compare.isOn() && compare.comparedColumn() === i), i)
    })
  }

  Object.defineProperty(panels, 'left', {
    enumerable: false, configurable: true,
    get: () => {
      const cmp = compared()
      if (cmp) return cmp.cur ? panel(cmp.cur) : undefined
      return state.current ? panel(state.current) : undefined
    },
  })
  Object.defineProperty(panels, 'right', {
    enumerable: false, configurable: true,
    get: () => {
      const cmp = compared()
      if (!cmp) return undefined
      const right = cols[cols.indexOf(cmp) + 1]
      return right?.cur ? panel(right.cur) : undefined
    },
  })

  return { compared, compareStrip }
}
