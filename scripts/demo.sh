#!/bin/sh
# Installs what the build is missing, builds the vexora tool only (no tests,
# benchmarks or fuzzers), and runs it on the sample it draws.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh" "$top/scripts/build-packages.txt"
CMAKE_ARGS="-DVX_TESTS=OFF ${CMAKE_ARGS:-}" TARGETS=vexora sh "$top/scripts/build.sh"
sh "$top/scripts/run-demo.sh" "${BUILD_DIR:-$top/build}"
