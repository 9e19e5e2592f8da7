/**
 * The editor component's text view installs a fold service that asks for the syntax tree of the
 * whole document with no time limit (`ensureSyntaxTree(state, state.doc.length, Infinity)`), so
 * its first draw parses a large document through in one go. The build hands that query our own
 * `foldQueryTree` (web/panels/text-folding.ts), which reads the tree parsed so far. The component
 * has no way in for this, so its code is changed here, and the build fails, naming the
 * component's version, when the call is not found exactly once: a new version must be looked at.
 */
import { readFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import type { Plugin } from 'vite'

export const COMPONENT = 'vanilla-jsoneditor'
const FOLD_MODULE = resolve(import.meta.dirname, '../../web/panels/text-folding.ts')
const LOCAL = '__velmorFoldQueryTree'

/** The fold service's opening as the component's build writes it:
 * `.of((state, start, end) => { var tree = ensureSyntaxTree(state, state.doc.length, 1/0);`. */
const WHOLE_TREE_QUERY = /\.of\(\((\w+),(\w+),(\w+)\)=>\{var (\w+)=\w+\(\1,\1\.doc\.length,1\/0\);/g

/** Whether a module id is the component's entry module. */
export function isComponentEntry(id: string): boolean {
  return id.replace(/\\/g, '/').replace(/[?#].*$/, '').endsWith(`/node_modules/${COMPONENT}/index.js`)
}

/** The component's code with its fold query changed, or an error message naming `version`. */
export function patchFoldQuery(code: string, version: string, foldModule = FOLD_MODULE): { code: string } | { error: string } {
  const found = [...code.matchAll(WHOLE_TREE_QUERY)].length
  if (found !== 1) {
    return {
      error: `${COMPONENT} ${version}: its text view's fold service was expected to ask once for the whole ` +
        `syntax tree (ensureSyntaxTree(state, state.doc.length, Infinity)), found ${found} such calls; ` +
        'look at how this version folds and change tools/web-build/editor-fold.ts to match',
    }
  }
  const patched = code.replace(WHOLE_TREE_QUERY, (_all, state: string, start: string, end: string, tree: string) =>
    `.of((${state},${start},${end})=>{var ${tree}=${LOCAL}(${state},${end});`)
  return { code: `import { foldQueryTree as ${LOCAL} } from ${JSON.stringify(foldModule)};\n` + patched }
}

function versionOf(id: string): string {
  try {
    const file = join(dirname(id.replace(/[?#].*$/, '')), 'package.json')
    return String((JSON.parse(readFileSync(file, 'utf8')) as { version?: unknown }).version ?? 'of unknown version')
  } catch {
    return 'of unknown version'
  }
}

/** The build's plugin: changes the fold query, and fails the build when the component was bundled
 * without it being changed. */
export function editorFoldQuery(): Plugin {
  let patched = false
  return {
    name: 'velmor-editor-fold-query',
    enforce: 'pre',
    buildStart() {
      patched = false
    },
    transform(code, id) {
      if (!isComponentEntry(id)) return null
      const out = patchFoldQuery(code, versionOf(id))
      if ('error' in out) this.error(out.error)
      patched = true
      return { code: out.code, map: null }
    },
    buildEnd(err) {
      if (!err && !patched) this.error(`${COMPONENT}: its entry module (${COMPONENT}/index.js) was not part of the build, so its fold query was not changed`)
    },
  }
}
