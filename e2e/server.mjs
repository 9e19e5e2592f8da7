// A small static server that answers like the desktop host: files of the built interface by path,
// and index.html for every path that no file answers.
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.ico': 'image/x-icon', '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8', '.woff2': 'font/woff2',
}

/** Starts the server; answers {server, url}. `extra(req, res)` may answer test-only routes first. */
export async function startServer({ dir, port = 0, host = '127.0.0.1', extra } = {}) {
  const root = resolve(dir)
  const server = createServer(async (req, res) => {
    try {
      if (extra && (await extra(req, res))) return
      const url = new URL(req.url ?? '/', 'http://x')
      let rel = decodeURIComponent(url.pathname)
      let file = normalize(join(root, rel))
      if (!file.startsWith(root + sep) && file !== root) file = join(root, 'index.html')
      let info = await stat(file).catch(() => null)
      if (info?.isDirectory()) {
        file = join(file, 'index.html')
        info = await stat(file).catch(() => null)
      }
      if (!info?.isFile()) { file = join(root, 'index.html'); rel = '/index.html' }
      const body = await readFile(file)
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' })
      res.end(body)
    } catch (err) {
      res.writeHead(500, { 'content-type': 'text/plain' })
      res.end(String(err))
    }
  })
  await new Promise((ok) => server.listen(port, host, ok))
  const { port: bound } = server.address()
  return { server, url: `http://${host}:${bound}` }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const arg = (name, dflt) => { const i = process.argv.indexOf(name); return i > 0 ? process.argv[i + 1] : dflt }
  const { url } = await startServer({ dir: arg('--dir', 'dist-desktop'), port: Number(arg('--port', 5173)) })
  console.log(`Velmor is served at ${url}/`)
}
