#!/bin/sh
# Configures and builds into ${BUILD_DIR:-build}. Extra CMake options may be
# given in CMAKE_ARGS (e.g. -DVX_SANITIZE=ON).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
