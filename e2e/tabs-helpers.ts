/** Helpers for the workspace's browser tests: a persistent profile that survives a real restart
 * of Chromium, and direct access to the workspace store. */
import { chromium, type BrowserContext, type Page } from '@playwright/test'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import config from '../playwright.config'

const ARGS = (config.use?.launchOptions?.args ?? []) as string[]
const VIEWPORT = config.use?.viewport ?? { width: 1280, height: 820 }

export interface Session {
  ctx: BrowserContext
  page: Page
  problems: string[]
}

/** A profile folder of its own; `dispose` removes it. */
export function profile(): { dir: string; dispose: () => void } {
  const dir = mkdtempSync(join(tmpdir(), 'velmor-profile-'))
  return { dir, dispose: () => rmSync(dir, { recursive: true, force: true }) }
}

/** Starts Chromium on the profile and opens the page; `before` runs on a same-origin blank page first. */
export async function launch(dir: string, baseURL: string, before?: (page: Page) => Promise<void>): Promise<Session> {
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', args: ARGS, viewport: VIEWPORT })
  const page = ctx.pages()[0] ?? await ctx.newPage()
  const problems: string[] = []
  page.on('pageerror', (err) => problems.push('page error: ' + err.message))
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy|Refused to/.test(msg.text())) problems.push('console: ' + msg.text())
  })
  await ctx.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => console.error('Refused to load (csp) ' + e.violatedDirective + ' ' + e.blockedURI))
  })
  if (before) {
    await page.goto(baseURL + '/__seed')
    await before(page)
  }
  await page.goto(baseURL + '/')
  await page.waitForSelector('body[data-ready="1"]')
  return { ctx, page, problems }
}

/** Flushes the workspace the way quitting does, closes Chromium and starts it again on the profile. */
export async function restart(s: Session, dir: string, baseURL: string): Promise<Session> {
  await s.page.evaluate(() => (window as any).velmorTabs.flush())
  await s.ctx.close()
  return launch(dir, baseURL)
}

/** Writes entries into the workspace store (run on a same-origin page before the app starts). */
export async function seedStore(page: Page, entries: Record<string, unknown>): Promise<void> {
  await page.evaluate((all) => new Promise<void>((resolve, reject) => {
    const req = indexedDB.open('velmor-desktop', 1)
    req.onupgradeneeded = () => req.result.createObjectStore('kv')
    req.onerror = () => reject(req.error)
    req.onsuccess = () => {
      const db = req.result
      const tx = db.transaction('kv', 'readwrite')
      for (const [k, v] of Object.entries(all)) tx.objectStore('kv').put(v, k)
      tx.oncomplete = () => {
        db.close()
        resolve()
      }
      tx.onerror = () => reject(tx.error)
    }
  }), entries)
}

/** Every key and value of the workspace store, read from the page. */
export async function readStore(page: Page): Promise<Record<string, any>> {
  return page.evaluate(() => new Promise<Record<string, unknown>>((resolve, reject) => {
    const req = indexedDB.open('velmor-desktop', 1)
    req.onerror = () => reject(req.error)
    req.onsuccess = () => {
      const db = req.result
      const tx = db.transaction('kv', 'readonly')
      const keys = tx.objectStore('kv').getAllKeys()
      const values = tx.objectStore('kv').getAll()
      tx.oncomplete = () => {
        const out: Record<string, unknown> = {}
        keys.result.forEach((k, i) => {
          out[String(k)] = values.result[i]
        })
        db.close()
        resolve(out)
      }
    }
  }))
}

/** Calls a `velmorTabs` member in the page; a `Panel` comes back as its tab id. */
export function tabs<T = unknown>(page: Page, member: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(async ([m, a]) => {
    const r = await (window as any).velmorTabs[m as string](...(a as unknown[]))
    return r && typeof r === 'object' && typeof r.side === 'string' && r.el instanceof Element ? r.side : r
  }, [member, args] as const) as Promise<T>
}

/** What the workspace looks like: columns, the current tab, and each tab's name, mode, dirty flag and text. */
export async function snapshot(page: Page) {
  return page.evaluate(() => {
    const api = (window as any).velmorTabs
    const tabsOf = (id: string) => {
      const p = api.panel(id)
      // A tab not shown yet has no editor: its text is the one it was given.
      const c = p.editor ? p.editor.get() : { text: p.lastText }
      return { name: p.name, mode: p.mode, dirty: p.dirty, text: typeof c.text === 'string' ? c.text : JSON.stringify(c.json) }
    }
    const columns = api.columns()
    return {
      columns: columns.map((c: any) => ({ order: c.order, cur: c.cur, w: c.w })),
      focusedIndex: columns.findIndex((c: any) => c.focused),
      current: api.current(),
      tabs: Object.fromEntries(api.order().map((id: string) => [id, tabsOf(id)])),
    }
  })
}

/** The current tab's editor content as text, its view and whether it is changed. */
export function editorState(page: Page): Promise<{ text: string; mode: string; dirty: boolean }> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const p = tabs.panel(tabs.current())
    const c = p.editor.get()
    return { text: c.text ?? JSON.stringify(c.json), mode: p.mode, dirty: p.dirty }
  })
}
