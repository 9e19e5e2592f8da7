#!/usr/bin/env bash
# Builds the interface's WebAssembly modules from their C sources under web/ when a source is
# newer than its module: each web/**/NAME.c becomes web/**/NAME.wasm, which the page imports.
set -euo pipefail
cd "$(dirname "$0")/.."
while IFS= read -r -d '' src; do
  out=${src%.c}.wasm
  [ "$out" -nt "$src" ] && [ "$out" -nt "$0" ] && continue
  clang --target=wasm32 -O2 -mbulk-memory -fno-builtin -Wall -Wextra -Werror -nostdlib \
    -Wl,--no-entry -Wl,--export=__heap_base -Wl,--strip-all \
    -o "$out.tmp" "$src"
  mv "$out.tmp" "$out"
done < <(find web -name '*.c' -print0)
