#!/usr/bin/env bash
# Installs what is missing, builds the peer benchmark in Release and runs it:
# this program, Box2D and Chipmunk2D on the same scenes, timed side by side.
# Arguments go to peer_bench (scripts/bench-peers.sh --help lists them).
# BUILD_DIR chooses the build folder (default: build-peers).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-peers}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOK_BUILD_APP=OFF -DTOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target peer_bench
exec "$build/bench/peer_bench" "$@"
