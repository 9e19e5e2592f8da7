/**
 * The libraries in the interface's build, read from the bundle itself: the licences table of
 * "licenses.html" and the notice file "third-party-licenses.txt". A library is listed when code
 * or styles of it made it into an output chunk; what was tree-shaken away is not listed.
 */
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import type { Plugin } from 'vite'

/** One library of the build and its licence as its package declares and ships it. */
export interface Library {
  name: string
  version: string
  license: string
  /** The address of the source repository (else the package's home page or registry page). */
  repository: string
  /** The licence files of the package, as they ship, one after another. */
  text: string
}

/** The package folder of a module id: the last `node_modules/<name>` or `node_modules/@scope/name`
 * along the path; null for a module that is not inside a package. */
export function packageDirOf(id: string): string | null {
  const path = id.replace(/\\/g, '/').replace(/[?#].*$/, '')
  if (path.startsWith('\0')) return null
  const at = path.lastIndexOf('/node_modules/')
  if (at < 0) return null
  const rest = path.slice(at + '/node_modules/'.length).split('/')
  const take = rest[0]?.startsWith('@') ? 2 : 1
  if (rest.length <= take || rest.slice(0, take).some((s) => !s)) return null
  return path.slice(0, at) + '/node_modules/' + rest.slice(0, take).join('/')
}

const HOSTS: Record<string, string> = { github: 'github.com', gitlab: 'gitlab.com', bitbucket: 'bitbucket.org' }

/** A browsable address from a package.json `repository` field (a text or `{url}`), or null. */
export function repositoryUrl(repository: unknown): string | null {
  const raw = typeof repository === 'string' ? repository
    : typeof repository === 'object' && repository !== null ? (repository as { url?: unknown }).url : undefined
  if (typeof raw !== 'string' || !raw.trim()) return null
  let url = raw.trim()
  const short = /^(?:(github|gitlab|bitbucket):)?([\w.-]+\/[\w.-]+)$/.exec(url)
  if (short) return `https://${HOSTS[short[1] ?? 'github']}/${short[2]}`
  url = url.replace(/^git\+/, '').replace(/^git:\/\//, 'https://').replace(/^ssh:\/\/git@/, 'https://')
  url = url.replace(/^git@([^:]+):/, 'https://$1/').replace(/\.git$/, '')
  return /^https?:\/\//.test(url) ? url.replace(/^http:/, 'https:') : null
}

/** The licence of a package.json: its `license` (a text or `{type}`), else its old `licenses` list. */
export function licenseOf(pkg: Record<string, unknown>): string {
  const one = (v: unknown): string | null =>
    typeof v === 'string' ? v : typeof v === 'object' && v !== null && typeof (v as { type?: unknown }).type === 'string' ? (v as { type: string }).type : null
  const direct = one(pkg.license)
  if (direct) return direct
  const list = Array.isArray(pkg.licenses) ? pkg.licenses.map(one).filter((x): x is string => Boolean(x)) : []
  return list.length ? list.join(' OR ') : 'UNKNOWN'
}

const LICENSE_FILE = /^(licen[cs]e|copying|notice)([.\-_].*)?$/i

/** The names of a folder's licence files, in name order. */
export function licenseFiles(names: readonly string[]): string[] {
  return names.filter((n) => LICENSE_FILE.test(n)).sort()
}

// Licence texts by the title they open with, for a package.json that declares no licence.
const TITLED_LICENSES: ReadonlyArray<[RegExp, string]> = [
  [/^(?:the )?isc license\b/i, 'ISC'],
  [/^(?:the )?mit license\b/i, 'MIT'],
]

/** The licence a shipped licence text names in its first line, or null when it names none known. */
export function licenseOfText(text: string): string | null {
  const first = text.trimStart().split('\n', 1)[0].replace(/^#+\s*/, '').trim()
  return TITLED_LICENSES.find(([title]) => title.test(first))?.[1] ?? null
}

/** Packages whose build compiles in another package's code, which a module id never shows. */
const COMPILED_IN: Readonly<Record<string, readonly string[]>> = {
  // The editor component's build carries the svelte runtime.
  'vanilla-jsoneditor': ['svelte'],
}

/** The folder of the package `name` as `from` (a package folder) resolves it, or null. */
function resolvePackageDir(from: string, name: string): string | null {
  for (let dir = from; ; dir = dir.slice(0, dir.lastIndexOf('/node_modules/'))) {
    const candidate = join(dir, 'node_modules', name)
    if (existsSync(join(candidate, 'package.json'))) return candidate.replace(/\\/g, '/')
    if (!dir.includes('/node_modules/')) return null
  }
}

/** Reads the package in `dir` (its package.json and licence files). */
export function readLibrary(dir: string): Library {
  const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as Record<string, unknown>
  const name = String(pkg.name ?? dir.slice(dir.lastIndexOf('/node_modules/') + 14))
  const files = licenseFiles(readdirSync(dir, { withFileTypes: true }).filter((e) => e.isFile()).map((e) => e.name))
  const shipped = files.map((f) => readFileSync(join(dir, f), 'utf8').replace(/\s+$/, '')).join('\n\n')
  const declared = licenseOf(pkg)
  const license = declared === 'UNKNOWN' ? licenseOfText(shipped) ?? declared : declared
  const text = files.length ? shipped : `This package ships no licence file; its package.json declares the licence ${license}.`
  const homepage = typeof pkg.homepage === 'string' && /^https?:\/\//.test(pkg.homepage) ? pkg.homepage : null
  return {
    name,
    version: String(pkg.version ?? ''),
    license,
    repository: repositoryUrl(pkg.repository) ?? homepage ?? `https://www.npmjs.com/package/${name}`,
    text,
  }
}

/** Libraries sorted by name (then version), one entry per name and version. */
export function sortLibraries(libs: Iterable<Library>): Library[] {
  const unique = new Map<string, Library>()
  for (const lib of libs) unique.set(`${lib.name}@${lib.version}`, lib)
  const cmp = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0)
  return [...unique.values()].sort((a, b) => cmp(a.name, b.name) || cmp(a.version, b.version))
}

const RULE = '-'.repeat(70)

/** The notice file: a title underlined by "=", then each library's framed head and licence text. */
export function noticeText(product: string, libs: readonly Library[]): string {
  const title = `${product} — third-party open-source software notices`
  let out = `${title}\n${'='.repeat(title.length)}\n`
  for (const lib of libs) {
    out += `${RULE}\n${lib.name}@${lib.version} — ${lib.license}\n${lib.repository}\n${RULE}\n\n${lib.text}\n\n`
  }
  return out
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)
}

/** The rows of the licences table: the name linked to its repository, the version, the licence. */
export function tableRows(libs: readonly Library[]): string {
  return libs.map((lib) =>
    `<tr><td><a href="${escapeHtml(lib.repository)}">${escapeHtml(lib.name)}</a></td>` +
    `<td>${escapeHtml(lib.version)}</td><td>${escapeHtml(lib.license)}</td></tr>`).join('\n')
}

/** Where the licences table's rows go in a page. */
export const TABLE_ROWS_MARK = '<!--#licences-->'
export const NOTICE_FILE = 'third-party-licenses.txt'

interface BundleLike {
  [fileName: string]: { type: string; modules?: Record<string, { renderedLength: number }> }
}

function librariesOf(bundle: BundleLike): Library[] {
  const dirs = new Set<string>()
  for (const out of Object.values(bundle)) {
    if (out.type !== 'chunk' || !out.modules) continue
    for (const [id, mod] of Object.entries(out.modules)) {
      const dir = packageDirOf(id)
      if (dir && (mod.renderedLength > 0 || /\.css(\?|$)/.test(id))) dirs.add(dir)
    }
  }
  for (const dir of [...dirs]) {
    for (const name of COMPILED_IN[dir.slice(dir.lastIndexOf('/node_modules/') + 14)] ?? []) {
      const inner = resolvePackageDir(dir, name)
      if (!inner) throw new Error(`${name}, compiled into ${dir}, is not installed: its licence cannot be listed.`)
      dirs.add(inner)
    }
  }
  return sortLibraries([...dirs].map(readLibrary))
}

/** Fills the licences table of the pages and writes the notice file, both from the bundle. */
export function thirdPartyLicenses({ product }: { product: string }): Plugin {
  let libs: Library[] | null = null
  const from = (bundle: BundleLike) => (libs ??= librariesOf(bundle))
  return {
    name: 'velmor:third-party-licenses',
    apply: 'build',
    buildStart() {
      libs = null
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!html.includes(TABLE_ROWS_MARK)) return html
        if (!ctx.bundle) throw new Error(`${ctx.filename} wants the licences table, but the bundle is not known yet.`)
        return html.replace(TABLE_ROWS_MARK, () => tableRows(from(ctx.bundle as unknown as BundleLike)))
      },
    },
    generateBundle(_options, bundle) {
      this.emitFile({ type: 'asset', fileName: NOTICE_FILE, source: noticeText(product, from(bundle as unknown as BundleLike)) })
    },
  }
}
