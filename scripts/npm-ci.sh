#!/usr/bin/env bash
# Runs `npm ci` unless node_modules was installed from this very package-lock.json: the stamp
# holds the digest of the lock it was installed from, so a touched or re-checked-out lock with
# the same bytes installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=node_modules/.velmor-installed
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  # npm ci empties node_modules first, the stamp with it: a stopped install leaves none.
  npm ci --no-audit --no-fund
  echo "$want" > "$stamp"
fi
