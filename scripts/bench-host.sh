#!/usr/bin/env bash
# The host's benchmarks under Xvfb: its cold start against a bare WebKitGTK window, and documents
# named at start against JSON.parse in the same page, and the tools on a large document.
# Argument 1: the build folder (a test build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
echo "-- cold start"
python3 bench/host-start/cold_start.py "$build/velmor" "$build/bench/host-start/velmor-bare-window"
echo "-- documents named at start, chosen and dropped (load: $(cut -d' ' -f1-3 /proc/loadavg))"
python3 bench/host-start/open_files.py "$build/velmor" "$build/bench/host-start/velmor-bare-window"
echo "-- tools on a document named at start (load: $(cut -d' ' -f1-3 /proc/loadavg))"
python3 bench/host-start/tools.py "$build/velmor"
