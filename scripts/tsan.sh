#!/bin/sh
# Builds the threads test with ThreadSanitizer in build-tsan and runs it:
# eight threads loading and saving every format and reading video frames.
set -eu
cd "$(dirname "$0")/.."
B=build-tsan
cmake -S . -B $B -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1 -g" "-DCMAKE_C_FLAGS=-fsanitize=thread -O1 -g" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
ninja -C $B -j "${VX_BUILD_JOBS:-6}" test_io_threads
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" ./$B/test_io_threads
