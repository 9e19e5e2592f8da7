/**
 * The information pages live in web/pages/ but are served from the root ("/about.html"): their
 * shared head, header and footer are written once, in web/pages/partials/, and each page takes
 * them in with `<!--#include NAME-->`.
 */
import { readFileSync } from 'node:fs'
import { join, relative, sep } from 'node:path'
import type { Plugin } from 'vite'

const INCLUDE = /<!--#include ([\w-]+)-->/g
/** Partials may include partials, this many levels deep. */
const MAX_INCLUDE_DEPTH = 4

/** Replaces every include mark of `html` by its partial, read through `read(name)`. */
export function expandIncludes(html: string, read: (name: string) => string, depth = 0): string {
  return html.replace(INCLUDE, (_mark, name: string) => {
    if (depth >= MAX_INCLUDE_DEPTH) throw new Error(`The partial ${name} is included more than ${MAX_INCLUDE_DEPTH} levels deep.`)
    return expandIncludes(read(name).replace(/\n$/, ''), read, depth + 1)
  })
}

/** The pages of `dir` (relative to the build's root `root`) at the root of the output. */
export function informationPages({ root, dir }: { root: string; dir: string }): Plugin {
  const prefix = relative(root, dir).split(sep).join('/') + '/'
  const read = (name: string) => {
    try {
      return readFileSync(join(dir, 'partials', `${name}.html`), 'utf8')
    } catch {
      throw new Error(`The page partial ${name} does not exist in ${join(dir, 'partials')}.`)
    }
  }
  return {
    name: 'velmor:information-pages',
    transformIndexHtml: {
      order: 'pre',
      handler: (html, ctx) => (ctx.filename.startsWith(dir + sep) ? expandIncludes(html, read) : html),
    },
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        for (const [key, out] of Object.entries(bundle)) {
          if (out.type !== 'asset' || !key.startsWith(prefix) || !key.endsWith('.html')) continue
          delete bundle[key]
          this.emitFile({ type: 'asset', fileName: key.slice(prefix.length), source: out.source })
        }
      },
    },
  }
}
