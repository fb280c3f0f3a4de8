#!/usr/bin/env bash
# Steps worlds on several threads under ThreadSanitizer: the tests that compare
# a world, the solver and the worker pool on several threads with one. Any data
# race fails them (halt_on_error).
#
#   scripts/tsan.sh [BUILD_DIR]     (default build/tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOK_SANITIZE_THREAD=ON -DTOK_BUILD_APP=OFF \
  -DTOK_BUILD_BENCHMARKS=OFF -DTOK_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target world_tests solver_tests headless_tests tokworld-headless
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build/tests/world/world_tests" --gtest_filter='WorldThreads*'
"$build/tests/dynamics/solver/solver_tests" --gtest_filter='ContactSolverThreads*:WorkerPool*'
"$build/tests/tools/headless_tests" --gtest_filter='*Threads*'
