#!/usr/bin/env bash
# Cross-builds the host's Windows pieces with mingw-w64 and runs their tests
# under wine, in a wine prefix of the build's own.
# Usage: test-windows.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ${CMAKE_FLAGS:-}
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# A crashing test otherwise exits 0 now and then, or waits on a debugger dialog.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Arguments and file names in Cyrillic cross intact only under a UTF-8 locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY
# No display: wine's windows need the null graphics driver.
if [ ! -f "$WINEPREFIX/.velmor-ready" ]; then
  wineboot --init </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  # The set-up's own wineserver lingers for a while; wait for it to end.
  wineserver -w </dev/null >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.velmor-ready"
fi
# One warm wineserver for every test, ended (with the explorer processes the
# reveal test leaves behind) whatever happens.
# (A server that is still running for this prefix serves as well.)
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure -j "$jobs" </dev/null
