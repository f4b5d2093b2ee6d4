#!/bin/sh
# Configures and builds into ${BUILD_DIR:-build}. Extra CMake options may be
# given in CMAKE_ARGS (e.g. -DVX_SANITIZE=ON); TARGETS limits the build to
# those targets (e.g. vexora).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-$(nproc)}" ${TARGETS:+--target $TARGETS}
