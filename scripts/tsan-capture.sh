#!/bin/sh
# Builds the capture tests with ThreadSanitizer in build-tsan-capture and runs
# them: the capture thread against the view, the queue and the recorder, and
# threads posting to the application's queue.
set -eu
cd "$(dirname "$0")/.."
B=build-tsan-capture
# Warnings stay warnings: GCC reports false bounds problems under the
# sanitizers' instrumentation in code far from capture.
cmake -S . -B $B -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_BENCH=OFF -DVX_WERROR=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1 -g" "-DCMAKE_C_FLAGS=-fsanitize=thread -O1 -g" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
ninja -C $B -j "${VX_BUILD_JOBS:-6}" test_views_capture test_platform_backend_capture test_platform_ui
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
./$B/test_platform_backend_capture
./$B/test_views_capture
./$B/test_platform_ui --gtest_filter='AppThreadPost.*'
