/** Browser-test fixtures: the built interface served like the host, and a page that fails the
 * test on any policy violation or uncaught error. */
import { test as base, expect, type Page } from '@playwright/test'
import type { IncomingMessage, ServerResponse } from 'node:http'
// @ts-expect-error plain ES module without types
import { startServer } from './server.mjs'

export type Extra = (req: IncomingMessage, res: ServerResponse) => Promise<boolean> | boolean

const SEED_PATH = '/__seed'

/** Test-only routes: a blank same-origin page for seeding storage, and whatever the test adds. */
const routes: Extra[] = []

async function extra(req: IncomingMessage, res: ServerResponse): Promise<boolean> {
  if (req.url?.startsWith(SEED_PATH)) {
    res.writeHead(200, { 'content-type': 'text/html' })
    res.end('<!doctype html><title>seed</title>')
    return true
  }
  for (const r of routes) if (await r(req, res)) return true
  return false
}

interface Fixtures {
  app: Page
  problems: string[]
}

export const test = base.extend<Fixtures, { served: string }>({
  served: [async ({}, use) => {
    const { server, url } = await startServer({ dir: 'dist-desktop', extra })
    await use(url)
    server.close()
  }, { scope: 'worker' }],
  baseURL: async ({ served }, use) => use(served),
  problems: async ({ page }, use) => {
    const problems: string[] = []
    page.on('pageerror', (err) => problems.push('page error: ' + err.message))
    page.on('console', (msg) => {
      if (msg.type() === 'error' && /Content Security Policy|Refused to/.test(msg.text())) problems.push('console: ' + msg.text())
    })
    await page.exposeFunction('__reportViolation', (text: string) => problems.push('csp: ' + text))
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (e) =>
        (window as any).__reportViolation(`${e.violatedDirective} ${e.blockedURI}`))
    })
    await use(problems)
    expect(problems, 'policy violations and page errors').toEqual([])
  },
  /** The page, started on "/" and ready. */
  app: async ({ page, problems }, use) => {
    void problems
    await page.goto('/')
    await page.waitForSelector('body[data-ready="1"]')
    await use(page)
  },
})

/** Sets local storage through a same-origin blank page (keys given without the "velmor." prefix). */
export async function seed(page: Page, storage: Record<string, string>): Promise<void> {
  await page.goto(SEED_PATH)
  await page.evaluate((entries) => {
    localStorage.clear()
    for (const [k, v] of entries) localStorage.setItem('velmor.' + k, v)
  }, Object.entries(storage))
}

/** Opens "/" and waits for start-up to finish. */
export async function start(page: Page): Promise<void> {
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
}

/** Adds a test-only route to the server (for the lifetime of the worker). */
export function addRoute(r: Extra): void {
  routes.push(r)
}

export { expect }
