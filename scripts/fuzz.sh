#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each for a bounded time over its seed
# corpus (tests/fuzz/corpus/<target>/; new inputs go to a temporary folder,
# never into the repository). A failing input is kept in
# build-fuzz/artifacts/ and the script fails.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 7: about a minute in all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-7}
targets=(ws_frame http_head json amount date address registry cards hand)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVL_FUZZ=ON -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  echo "== fuzz_$t for ${seconds}s"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" "$work/$t" "tests/fuzz/corpus/$t" \
      >"$work/$t.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|#[0-9]+[[:space:]]+DONE)|ERROR|property failed|SUMMARY' "$work/$t.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/$t.log" >&2
    echo "fuzz_$t failed; the input is in build-fuzz/artifacts/" >&2
    exit 1
  fi
done
