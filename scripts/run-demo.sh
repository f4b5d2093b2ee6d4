#!/bin/sh
# The demo proper: draws the sample test pattern, converts it through every
# format the library can write and prints what `vexora info` reads back.
# Any failed step fails the demo.
set -eu
build=$1
vexora="$build/vexora"
out="${DEMO_DIR:-$build/demo}"
mkdir -p "$out"
"$vexora" --version
"$vexora" selfcheck
"$vexora" formats
echo
echo "== sample: $out/sample.bmp (test pattern drawn by vexora, written by its BMP writer)"
"$vexora" testpattern "$out/sample.bmp" 256x192
"$vexora" info "$out/sample.bmp"

# name  extra convert options
run() {
  name=$1; shift
  "$vexora" convert "$out/sample.bmp" "$out/$name" "$@"
  "$vexora" info "$out/$name"
}
echo
echo "== conversions"
run sample-24.pcx
run sample-raw.pcx --set PCX_Compression=ioPCX_UNCOMPRESSED
run sample-os2.bmp --set BMP_Version=ioBMP_BMOS2V1
run sample-rle8.bmp --set SamplesPerPixel=1 --set BMP_Compression=ioBMP_RLE
run sample-1bit.bmp --set BitsPerSample=1 --set SamplesPerPixel=1
run sample.png
run sample.gif
run sample.tif
run sample.jpg --set JPEG_Quality=90
echo
echo "== round trip: PCX back to BMP"
"$vexora" convert "$out/sample-24.pcx" "$out/roundtrip.bmp"
"$vexora" info "$out/roundtrip.bmp"
