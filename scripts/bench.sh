#!/usr/bin/env bash
# make bench: every benchmark, each printing ratios against its peers measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
echo "== interface: opening large documents"
node bench/open-tree.mjs
echo "== interface: every tool on a large document, opening against the bare component, compare and tab switch"
node bench/tools.mjs
echo "== interface: every way of opening a file, end to end, and the cases that froze the page"
node bench/open-paths.mjs
if [ -x scripts/bench-web.sh ]; then echo "== interface: smart format, CSV, XLSX and structural compare"; scripts/bench-web.sh; fi
echo "== interface: the CSV import dialog's count after a keystroke"
node bench/csv-dialog.mjs 10
if [ -x scripts/bench-host.sh ]; then echo "== host"; scripts/bench-host.sh "$build"; fi
