#!/usr/bin/env bash
# The host's cold start against a bare WebKitGTK window. Argument 1: the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
python3 bench/host-start/cold_start.py "$build/velmor" "$build/bench/host-start/velmor-bare-window"
