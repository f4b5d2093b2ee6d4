#!/bin/sh
# Runs every benchmark executable (each prints its peer's figure and the ratio).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
uname -a; c++ --version | head -1
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
