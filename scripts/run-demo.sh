#!/bin/sh
# The demo proper: draws the sample test pattern, converts it through every
# format the library can write and prints what `vexora info` reads back.
# Formats whose codecs are not built yet are skipped with a note.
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

# name  required  extra convert options
run() {
  name=$1; required=$2; shift 2
  if "$vexora" convert "$out/sample.bmp" "$out/$name" "$@" 2>"$out/err.txt"; then
    "$vexora" info "$out/$name"
  elif [ "$required" = yes ]; then
    cat "$out/err.txt" >&2
    exit 1
  else
    echo "$name: skipped, codec not available yet ($(sed 's/^vexora: //' "$out/err.txt"))"
  fi
}
echo
echo "== conversions"
run sample-24.pcx yes
run sample-raw.pcx yes --set PCX_Compression=ioPCX_UNCOMPRESSED
run sample-os2.bmp yes --set BMP_Version=ioBMP_BMOS2V1
run sample-rle8.bmp yes --set SamplesPerPixel=1 --set BMP_Compression=ioBMP_RLE
run sample-1bit.bmp yes --set BitsPerSample=1 --set SamplesPerPixel=1
run sample.png no
run sample.gif no
run sample.tif no
run sample.jpg no --set JPEG_Quality=90
echo
echo "== round trip: PCX back to BMP"
"$vexora" convert "$out/sample-24.pcx" "$out/roundtrip.bmp"
"$vexora" info "$out/roundtrip.bmp"
rm -f "$out/err.txt"
