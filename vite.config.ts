import { defineConfig } from 'vite'
import { resolve } from 'node:path'
import { readdirSync } from 'node:fs'
import { informationPages } from './tools/web-build/pages.ts'
import { thirdPartyLicenses } from './tools/web-build/licenses.ts'
import { editorFoldQuery } from './tools/web-build/editor-fold.ts'

const root = resolve(import.meta.dirname, 'web')
const infoPages = resolve(root, 'pages')

/** Every .html file of web/ (index.html) and of web/pages/ (the information pages) is a page. */
function pages(): Record<string, string> {
  const input: Record<string, string> = {}
  for (const dir of [root, infoPages]) {
    for (const file of readdirSync(dir)) {
      if (file.endsWith('.html')) input[file.slice(0, -5)] = resolve(dir, file)
    }
  }
  return input
}

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(infoPages, 'public'),
  plugins: [editorFoldQuery(), informationPages({ root, dir: infoPages }), thirdPartyLicenses({ product: 'Velmor' })],
  build: {
    outDir: resolve(import.meta.dirname, 'dist-desktop'),
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: pages(),
      output: {
        // The shared kit is its own chunk: the information pages load it without the editor.
        manualChunks: (id: string) => (/\/web\/kit\/(kit|dom|icons|storage)\.ts$/.test(id) ? 'kit' : undefined),
      },
    },
  },
})
