#!/usr/bin/env bash
# Starts the built Velmor. Argument 1: the build folder; the rest go to Velmor.
set -euo pipefail
build=${1:-build}
shift || true
bin="$build/velmor"
if [ ! -x "$bin" ]; then
  echo "run.sh: $bin is missing; build the host first (make host)" >&2
  exit 1
fi
exec "$bin" "$@"
