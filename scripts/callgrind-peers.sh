#!/usr/bin/env bash
# Instructions per step of each engine in the peer benchmark, counted by
# valgrind's callgrind over the measured steps only (steps before the window
# are not counted). Instruction counts hold still on a busy machine, where
# times do not.
#
#   scripts/callgrind-peers.sh [N ...]         creature worlds, early window (default N: 2 8 32 128)
#   scripts/callgrind-peers.sh --demo [S ...]  the demo scene, seeds S (default 1 2 3 4 5)
#
# Environment: ENGINES (default "ours box2d chipmunk"), EARLY_START (200),
# EARLY_STEPS (200), DEMO_STEPS (2000), BUILD_DIR (build-peers; built here if
# peer_bench is missing there).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-peers}"
engines="${ENGINES:-ours box2d chipmunk}"
early_start="${EARLY_START:-200}"
early_steps="${EARLY_STEPS:-200}"
demo_steps="${DEMO_STEPS:-2000}"
command -v valgrind >/dev/null || { echo "valgrind is needed: apt-get install valgrind" >&2; exit 1; }
if [ ! -x "$build/bench/peer_bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOK_BUILD_APP=OFF -DTOK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target peer_bench
fi

demo=0
if [ "${1:-}" = "--demo" ]; then demo=1; shift; fi
if [ $# -eq 0 ]; then
  if [ $demo -eq 1 ]; then set -- 1 2 3 4 5; else set -- 2 8 32 128; fi
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Prints the instructions per step of one run: callgrind's total over the steps.
count() {
  local steps="$1"; shift
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
    --toggle-collect='*countedSteps*' "$build/bench/peer_bench" --memory-size 0 "$@" >/dev/null 2>&1
  awk -v steps="$steps" '/^(summary|totals):/ { printf "%.0f", $2 / steps; exit }' "$out/cg"
}

if [ $demo -eq 1 ]; then
  printf "%-6s" seed; for e in $engines; do printf " %14s" "$e"; done; echo
  for s in "$@"; do
    printf "%-6s" "$s"
    for e in $engines; do
      printf " %14s" "$(count "$demo_steps" --engines "$e" --sizes 0 --demo-first-seed "$s" \
        --demo-seeds 1 --demo-steps "$demo_steps")"
    done
    echo
  done
else
  echo "instructions per step, steps $((early_start + 1))-$((early_start + early_steps))"
  printf "%-6s" N; for e in $engines; do printf " %14s" "$e"; done; echo
  for n in "$@"; do
    printf "%-6s" "$n"
    for e in $engines; do
      printf " %14s" "$(count "$early_steps" --engines "$e" --sizes "$n" --no-late --demo-seeds 0 \
        --early-start "$early_start" --early-steps "$early_steps")"
    done
    echo
  done
fi
