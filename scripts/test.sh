#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test
# through CTest, then builds and runs the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then runs every fuzz target
# for a bounded time (about a minute in all).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Each test runs once: a test that fails is a fault to find, never retried.
ctest --test-dir build --output-on-failure -j "$jobs"

# Coverage-guided fuzzing of every reader of outside input (clang's
# libFuzzer, same sanitizers), a few seconds per target.
bash scripts/fuzz.sh 7

# Sanitizer pass over the unit tests (integration and browser tests run the
# release binary above). It comes last, so the run closes on CTest's summary.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON -DVL_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'integration|browser'
