#!/bin/sh
# Installs what is missing, builds, and runs every test (CTest).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
CMAKE_ARGS="-DVX_TESTS=ON ${CMAKE_ARGS:-}" sh "$top/scripts/build.sh"
cd "${BUILD_DIR:-$top/build}"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
