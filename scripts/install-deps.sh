#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages-*.txt that are missing.
# Usage: install-deps.sh [group ...]   (no group: every list)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
  for f in "$here"/packages-*.txt; do g=${f##*/packages-}; groups+=("${g%.txt}"); done
fi
want=()
for g in "${groups[@]}"; do
  f="$here/packages-$g.txt"
  [ -f "$f" ] || continue
  while read -r pkg _; do
    case "$pkg" in ''|'#'*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || want+=("$pkg")
  done < "$f"
done
[ ${#want[@]} -eq 0 ] && exit 0
echo "installing: ${want[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${want[@]}"
