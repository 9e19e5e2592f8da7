#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages-*.txt that are missing.
# Usage: install-deps.sh [group ...]   (no group: every list)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
  for f in "$here"/packages-*.txt; do g=${f##*/packages-}; groups+=("${g%.txt}"); done
fi
listed=()
for g in "${groups[@]}"; do
  f="$here/packages-$g.txt"
  [ -f "$f" ] || continue
  while read -r pkg _; do
    case "$pkg" in ''|'#'*) continue ;; esac
    listed+=("$pkg")
  done < "$f"
done
# One query for every package: a query each takes a second apiece on a busy machine. It fails
# when some package was never installed, which is what the answer is read for.
installed=" $({ dpkg-query -W -f='${Status} ${Package}\n' "${listed[@]}" 2>/dev/null || true; } |
  sed -n 's/^install ok installed //p' | tr '\n' ' ')"
want=()
for pkg in "${listed[@]}"; do
  case "$installed" in *" $pkg "*) ;; *) case " ${want[*]} " in *" $pkg "*) ;; *) want+=("$pkg") ;; esac ;; esac
done
[ ${#want[@]} -eq 0 ] && exit 0
echo "installing: ${want[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${want[@]}"
