#!/usr/bin/env bash
# Builds the scene reader's fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for SECONDS (default 60), starting
# from the shipped example scenes. The corpus it grows is kept in
# build/fuzz/corpus for the next run; an input that crashes or hangs is saved
# in build/fuzz/findings and makes the script fail. An input counts as hanging
# after 60 s: the instrumented build runs a crowded scene a hundred times
# slower than a release build, and a real hang never ends anyway.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOK_FUZZ=ON \
  -DTOK_BUILD_APP=OFF -DTOK_BUILD_TESTS=OFF -DTOK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target scene_fuzzer

corpus=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"
cp tools/headless/scenes/*.json "$corpus"/
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/fuzz/fuzz/scene_fuzzer "$corpus" -dict=fuzz/scene.dict -max_total_time="$seconds" \
  -timeout=60 -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$findings/" -print_final_stats=1
