#!/usr/bin/env bash
# Runs the interface benchmarks in Node: each bench/*.bench.ts is bundled and then run with room
# for the 100 MB documents. Arguments name benchmarks to run (default: all).
# Environment: BENCH_SIZES_MB, BENCH_SHAPES (see the benchmark's header).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ $# -gt 0 ]; then benches=("$@"); else benches=(bench/*.bench.ts); fi
for bench in "${benches[@]}"; do
  name=$(basename "$bench" .ts)
  npx rolldown "$bench" --platform node --format esm --file "$out/$name.mjs" >/dev/null
  echo "== $name"
  node --expose-gc --max-old-space-size=16384 "$out/$name.mjs"
done
