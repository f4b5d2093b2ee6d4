#!/bin/sh
# Installs the missing Debian packages of the lists given (default: the build's
# and the tests', scripts/build-packages.txt and scripts/packages.txt).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
missing=""
if [ $# -eq 0 ]; then set -- "$here/build-packages.txt" "$here/packages.txt"; fi
for p in $(cat "$@" | grep -v '^#' | sed 's/[[:space:]]*$//' | grep -v '^$'); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
