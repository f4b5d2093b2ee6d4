#!/bin/sh
# The demo proper: the vexora tool on the bundled sample.
set -eu
build=$1
vexora="$build/vexora"
"$vexora" --version
"$vexora" selfcheck
"$vexora" formats
