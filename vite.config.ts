import { defineConfig } from 'vite'
import { resolve } from 'node:path'
import { readdirSync } from 'node:fs'

const root = resolve(import.meta.dirname, 'web')

/** Every top-level .html file of web/ is a page of the build (index.html and the information pages). */
function pages(): Record<string, string> {
  const input: Record<string, string> = {}
  for (const file of readdirSync(root)) {
    if (file.endsWith('.html')) input[file.slice(0, -5)] = resolve(root, file)
  }
  return input
}

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(root, 'public'),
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
        manualChunks: (id: string) => (/\/web\/shell\/kit\/(kit|dom|icons)\.ts$/.test(id) ? 'kit' : undefined),
      },
    },
  },
})
