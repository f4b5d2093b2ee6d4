#!/bin/sh
# Runs every benchmark executable (each prints its peer's figure and the ratio).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
sh "$top/scripts/deps.sh" "$top/scripts/bench-packages.txt"
uname -a; c++ --version | head -1
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
