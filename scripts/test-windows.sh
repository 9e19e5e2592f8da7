#!/usr/bin/env bash
# Cross-builds the host's Windows pieces with mingw-w64 and runs their tests
# under wine, in a wine prefix of the build's own.
# Usage: test-windows.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=${JOBS:-$(nproc)}

# shellcheck disable=SC2086 # CMAKE_FLAGS holds several options
scripts/configure.sh "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ${CMAKE_FLAGS:-}
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# A crashing test otherwise exits 0 now and then, or waits on a debugger dialog.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Arguments and file names in Cyrillic cross intact only under a UTF-8 locale.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY
setup_log="$build/wine-setup.log"

# The prefix is made once, and counts as made only when every step of it succeeded (their
# words go to the set-up log) and it is stamped with the wine.inf of the wine installed now:
# with another, the next wine start updates the prefix in the background while the tests run.
prefix_is_ready() {
  local inf
  inf=$(find /usr/share/wine /usr/lib/wine -maxdepth 1 -name wine.inf 2>/dev/null | head -n 1)
  [ -f "$WINEPREFIX/.velmor-ready" ] && [ -f "$WINEPREFIX/.update-timestamp" ] &&
    { [ -z "$inf" ] || [ "$(tr -d '[:space:]' <"$WINEPREFIX/.update-timestamp")" = "$(stat -c %Y "$inf")" ]; }
}
# Each step must succeed (a function called as a condition runs without `set -e`).
make_prefix() {
  rm -rf "$WINEPREFIX" &&
    wineboot --init </dev/null &&
    # No display: wine's windows need the null graphics driver.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null &&
    # The set-up's services and its wineserver linger for a while; the prefix is written
    # out when the server ends.
    wineserver -w </dev/null &&
    grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg" &&
    touch "$WINEPREFIX/.velmor-ready"
}
if ! prefix_is_ready; then
  for attempt in 1 2 3; do
    if make_prefix >"$setup_log" 2>&1 && prefix_is_ready; then break; fi
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ "$attempt" -eq 3 ]; then
      echo "test-windows: wine did not make its prefix; its words:" >&2
      cat "$setup_log" >&2
      exit 1
    fi
  done
fi

# One warm wineserver for every test, ended (with the explorer processes the
# reveal test leaves behind) whatever happens.
# (A server that is still running for this prefix serves as well.)
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first start of a server's session starts wine's own services (the service manager, plug
# and play, the device drivers) beside itself. `wineboot --init` in a made prefix starts them
# and returns once the service manager has started them, so no test starts beside them.
wineboot --init </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

log="$build/Testing/Temporary/LastTest.log"
if ctest --test-dir "$build" --output-on-failure -j "$jobs" </dev/null; then exit 0; fi
# Wine itself fails a process start now and then: the new process dies inside wine before any
# of its own code runs, and CreateProcess answers ERROR_INTERNAL_ERROR (1359), which nothing
# of ours gives. That, and only that, earns the failed tests one more run; anything else fails.
grep -q '(os error 1359)' "$log" || exit 1
echo "test-windows: wine failed to start a process (os error 1359); the failed tests run once more" >&2
ctest --test-dir "$build" --output-on-failure --rerun-failed </dev/null
