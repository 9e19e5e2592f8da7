#!/bin/sh
# Signs an update package for the feed with the release key:
#   scripts/sign-release.sh PACKAGE VERSION [SECRET_KEY]
# SECRET_KEY (default: $VELMOR_RELEASE_KEY) is the secret half of the project's update key; the
# release signer keeps it outside this repository. The version always goes into the trusted
# comment ("version:X.Y.Z"), so a feed cannot announce this package as another version. The
# signature is checked against the public key the program is built with, then written beside the
# package (PACKAGE.minisig) and printed in Base64: the feed's "signature" value. A build made
# with another VELMOR_UPDATE_PUBKEY names its Base64 file in VELMOR_UPDATE_PUBKEY_FILE.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 PACKAGE VERSION [SECRET_KEY]" >&2
  exit 2
fi
package=$1
version=${2#"${2%%[!v]*}"}  # leading "v"s dropped, as the program reads feed versions
key=${3:-${VELMOR_RELEASE_KEY:-}}
here=$(cd "$(dirname "$0")/.." && pwd)

if ! printf '%s\n' "$version" | grep -Eq '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'; then
  echo "$0: not a semantic version: $2" >&2
  exit 2
fi
if [ ! -f "$package" ]; then
  echo "$0: no such package: $package" >&2
  exit 2
fi
if [ -z "$key" ] || [ ! -f "$key" ]; then
  echo "$0: name the release's secret key (third argument or VELMOR_RELEASE_KEY)" >&2
  exit 2
fi

tab=$(printf '\t')
minisign -S -s "$key" -m "$package" -x "$package.minisig" \
  -t "version:$version${tab}file:$(basename "$package")"

# A package signed by a key the program does not trust would be refused by every user.
public=$(mktemp)
trap 'rm -f "$public"' EXIT
base64 -d "${VELMOR_UPDATE_PUBKEY_FILE:-$here/config/update-pubkey.txt}" > "$public"
minisign -V -q -p "$public" -m "$package" -x "$package.minisig"

base64 -w0 "$package.minisig"
echo
