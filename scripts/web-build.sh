#!/usr/bin/env bash
# Builds the interface into dist-desktop/ when what it is built from changed: the sources under
# web/, the build's own code and config, or package-lock.json (what node_modules holds). The
# stamp holds digests of the inputs and of the output, so a touched file or a checkout that
# brings the same bytes back builds nothing, and an output changed by hand is built again.
#
# Vite writes every file anew, so it builds into a folder aside and only the files whose bytes
# changed are copied over: the host's asset table, which follows the times of these files, is
# generated and compiled again only when the built interface really changed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The WebAssembly modules are sources of the page like any other: built first, then digested.
./scripts/wasm-build.sh
out=dist-desktop
stamp=.stamps/web

# Names and bytes of every file, in a fixed order: a renamed or deleted file changes it too.
digest_files() {
  LC_ALL=C sort -z | xargs -0 -r sha256sum | sha256sum | cut -d' ' -f1
}
inputs_digest() {
  {
    node --version
    {
      # Unit tests beside the sources are never part of the page.
      find web tools/web-build -type f ! -name '*.test.ts' -print0
      printf '%s\0' vite.config.ts tsconfig.json package.json package-lock.json scripts/web-build.sh
    } | digest_files
  } | sha256sum | cut -d' ' -f1
}
output_digest() {
  [ -f "$out/index.html" ] || { echo none; return; }
  (cd "$out" && find . -type f -print0 | digest_files)
}

inputs=$(inputs_digest)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs $(output_digest)" ]; then
  exit 0
fi

rm -f "$stamp"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
npx vite build --logLevel warn --outDir "$stage" --emptyOutDir

# Into place: changed and new files are written over, files the build no longer makes go.
mkdir -p "$out"
(cd "$stage" && find . -type f -print0) | while IFS= read -r -d '' f; do
  if ! cmp -s "$stage/$f" "$out/$f"; then
    mkdir -p "$(dirname "$out/$f")"
    cp "$stage/$f" "$out/$f"
  fi
done
(cd "$out" && find . -type f -print0) | while IFS= read -r -d '' f; do
  [ -e "$stage/$f" ] || rm -f "$out/$f"
done
find "$out" -mindepth 1 -type d -empty -delete

mkdir -p "$(dirname "$stamp")"
echo "$inputs $(output_digest)" > "$stamp"
