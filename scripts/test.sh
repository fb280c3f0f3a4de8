#!/usr/bin/env bash
# Builds everything and runs all tests twice: a normal build, then one
# under AddressSanitizer and UndefinedBehaviorSanitizer; in between, a
# minute of fuzzing the scene reader and the headless tool, and the tests of
# stepping on several threads under ThreadSanitizer. GUI tests run
# under Xvfb, which they start themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

# The fuzzers, for a minute: any scene file or command line must be refused
# with a message or run without a crash or a hang (a slow input is reported,
# not failed).
scripts/fuzz.sh 60

# Worlds stepped on several threads, under ThreadSanitizer: no data race.
scripts/tsan.sh build/tsan

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTOK_SANITIZE=ON -DTOK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"
