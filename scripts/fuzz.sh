#!/bin/sh
# Builds every fuzz harness with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS (default 600) from its
# seed corpus, JOBS (default 4) at a time. Findings land in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [SECONDS] [JOBS] [HARNESS...]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-600}
JOBS=${2:-4}
shift 2 2>/dev/null || shift $#
B=build-fuzz
if ! command -v clang++-14 >/dev/null; then
  echo "fuzz.sh needs clang-14 and libclang-rt-14-dev (apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B $B -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVX_LIBFUZZER=ON -DVX_WERROR=OFF -DVX_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$SAN -fsanitize=fuzzer-no-link -O1" "-DCMAKE_C_FLAGS=$SAN -O1" \
  "-DCMAKE_EXE_LINKER_FLAGS=$SAN" >/dev/null
if [ $# -gt 0 ]; then NAMES="$*"; else NAMES=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//'); fi
ninja -C $B -j "${VX_BUILD_JOBS:-6}" $NAMES
mkdir -p $B/findings $B/logs
for n in $NAMES; do
  c=${n#fuzz_}
  mkdir -p $B/corpus/$c
  echo "$n"
done | xargs -P "$JOBS" -I{} sh -c '
  n={}; c=${n#fuzz_}
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 ./'$B'/$n -max_total_time='$SECONDS_EACH' \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -artifact_prefix='$B'/findings/$c- \
    '$B'/corpus/$c fuzz/corpus/$c > '$B'/logs/$n.log 2>&1 || echo "$n: FINDING (see '$B'/logs/$n.log)"
  printf "%s: %s\n" "$n" "$(grep -o "Done [0-9]* runs" '$B'/logs/$n.log || tail -1 '$B'/logs/$n.log)"'
