#!/usr/bin/env bash
# Configures a CMake build folder when it has none or when its options changed.
# Usage: configure.sh BUILD-DIR [cmake options ...]
# Otherwise configuring is left to the build, which runs CMake again by itself when a
# CMakeLists.txt or another file the configuration read has changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
stamp="$build/.velmor-options"
# The configuration also reads whether the built interface is there: until it is, the host
# embeds a stand-in page.
options="$(printf '%q ' "$@")web:$([ -f dist-desktop/index.html ] && echo built || echo none)"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$options" ]; then
  exit 0
fi
rm -f "$stamp"
cmake -S . -B "$build" "$@"
echo "$options" > "$stamp"
