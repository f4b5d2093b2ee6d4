#!/bin/sh
# Installs the library into a scratch prefix, then builds the examples
# against the installed package twice — with find_package(Vexora) and with
# pkg-config — and runs them on the bundled sample.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
sample="$work/sample.bmp"
"$build/vexora" testpattern "$sample" 256x192 >/dev/null

echo "== examples with find_package(Vexora)"
cmake -S "$top/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake/convert_resize" "$sample" "$work/half.png"
LD_LIBRARY_PATH="$prefix/lib" xvfb-run -a "$work/cmake/view_select" "$sample" 200
# The reading and writing example loads no window system, fonts or FFmpeg,
# not even through the library.
if LD_LIBRARY_PATH="$prefix/lib" ldd "$work/cmake/convert_resize" | grep -E 'libX11|libxcb|libfreetype|libfontconfig|libav'; then
  echo "convert_resize loads libraries it should not need" >&2
  exit 1
fi

echo "== examples with pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/convert_pc" "$top/examples/convert_resize.cpp" $(pkg-config --cflags --libs vexora)
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/view_pc" "$top/examples/view_select.cpp" $(pkg-config --cflags --libs vexora-x11)
LD_LIBRARY_PATH="$prefix/lib" "$work/convert_pc" "$sample" "$work/half.bmp" 100
LD_LIBRARY_PATH="$prefix/lib" xvfb-run -a "$work/view_pc" "$sample" 200
LD_LIBRARY_PATH="$prefix/lib" "$prefix/bin/vexora" --version
echo "== examples: ok"
