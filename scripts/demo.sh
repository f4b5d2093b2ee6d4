#!/bin/sh
# Installs what is missing, builds, and runs the vexora tool on the bundled sample.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/deps.sh"
sh "$top/scripts/build.sh"
sh "$top/scripts/run-demo.sh" "${BUILD_DIR:-$top/build}"
