#!/usr/bin/env bash
# Builds the desktop program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTOK_BUILD_TESTS=OFF -DTOK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target tokworld
exec build/release/app/tokworld "$@"
