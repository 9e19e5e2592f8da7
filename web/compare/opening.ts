/**
 * The plan for opening every node of a tree a piece at a time: the editor component draws each
 * node it opens at once, a millisecond or so apiece, so a document of a few thousand nodes opened
 * in one call keeps the page from drawing anything for seconds. DOM-free.
 */
import { isContainer } from './diff'

/** The items of an array that the tree draws before it offers to show more. */
export const TREE_SECTION_ITEMS = 100
/** A container whose open subtree draws at most this many nodes is opened whole in one step. */
export const OPEN_STEP_MAX_NODES = 40

/** One call of the editor's `expand`: the container at `path` with everything below it, or only
 * the container itself (its children are then steps of their own). */
export interface OpenStep {
  path: string[]
  whole: boolean
}

/** The children of a container that the tree draws once it is open. */
function shownChildren(v: object): Array<[key: string, value: unknown]> {
  if (Array.isArray(v)) {
    const n = Math.min(v.length, TREE_SECTION_ITEMS)
    const out: Array<[string, unknown]> = []
    for (let i = 0; i < n; i++) out.push([String(i), v[i]])
    return out
  }
  return Object.entries(v)
}

/** How many nodes each container draws when it and everything below it are open, itself
 * included; counted after its children, with a stack of its own (a document may be nested very
 * deep). Scalars draw one node each and are not kept. */
function openSizes(root: object): Map<object, number> {
  const sizes = new Map<object, number>()
  const frames: Array<{ v: object; children: Array<[string, unknown]>; i: number; size: number }> = [
    { v: root, children: shownChildren(root), i: 0, size: 1 },
  ]
  while (frames.length) {
    const f = frames[frames.length - 1]
    if (f.i < f.children.length) {
      const child = f.children[f.i++][1]
      if (isContainer(child)) frames.push({ v: child, children: shownChildren(child), i: 0, size: 1 })
      else f.size++
      continue
    }
    frames.pop()
    sizes.set(f.v, f.size)
    if (frames.length) frames[frames.length - 1].size += f.size
  }
  return sizes
}

/** A path as the walk builds it: each step links to its parent, so a path is written out only
 * for the step that opens it. */
interface PathLink { parent: PathLink | null; key: string }

function pathOf(link: PathLink | null): string[] {
  const out: string[] = []
  for (let l = link; l; l = l.parent) out.push(l.key)
  return out.reverse()
}

/**
 * The steps that open every container of `value` the tree draws, in document order, so that the
 * top of the tree is drawn first: a container small enough is one step with all below it, a
 * larger one opens itself and its children follow. The last step is always the whole document:
 * by then it draws nothing new, and it leaves the tree exactly as one call that opens every path.
 * Made as they are taken, so that a deep document never holds all its paths at once.
 */
export function* openingSteps(value: unknown, maxNodes = OPEN_STEP_MAX_NODES): Generator<OpenStep, void, void> {
  if (!isContainer(value)) return
  const sizes = openSizes(value)
  if (sizes.get(value)! <= maxNodes) {
    yield { path: [], whole: true }
    return
  }
  const todo: Array<[v: object, at: PathLink | null]> = [[value, null]]
  while (todo.length) {
    const [v, at] = todo.pop()!
    if (sizes.get(v)! <= maxNodes) {
      yield { path: pathOf(at), whole: true }
      continue
    }
    yield { path: pathOf(at), whole: false }
    const children = shownChildren(v)
    for (let i = children.length - 1; i >= 0; i--) {
      const [key, child] = children[i]
      if (isContainer(child)) todo.push([child, { parent: at, key }])
    }
  }
  yield { path: [], whole: true }
}
