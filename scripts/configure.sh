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
# Ninja, where it is installed: with nothing to do it is done in a second where make takes
# half a minute on a busy machine, and it forgets the inputs a generator's depfile no longer
# names (make keeps asking for the interface's deleted files, and embeds it again every time).
generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
  # A folder another generator made is configured anew; CMake refuses to switch in place.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles" "$stamp"
  fi
fi
# The configuration also reads whether the built interface is there: until it is, the host
# embeds a stand-in page.
options="$(printf '%q ' "${generator[@]}" "$@")web:$([ -f dist-desktop/index.html ] && echo built || echo none)"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$options" ]; then
  exit 0
fi
rm -f "$stamp"
cmake "${generator[@]}" -S . -B "$build" "$@"
echo "$options" > "$stamp"
