#!/usr/bin/env bash
# Instructions per step of each engine in the peer benchmark, counted by
# valgrind's callgrind over the measured steps only (steps before the window
# are not counted). Instruction counts hold still on a busy machine, where
# times do not.
#
#   scripts/callgrind-peers.sh [OPTIONS] [N ...]        creature worlds (default N: 2 8 32 128)
#   scripts/callgrind-peers.sh [OPTIONS] --demo [S ...] the demo scene, seeds S (default 1 2 3 4 5)
#   scripts/callgrind-peers.sh [OPTIONS] --reference    the N = 8 worlds of the per-creature reference
#
# Options:
#   --late               creature worlds: the late window instead of the early one
#   --springs MODE       the peers' springs: constraints (default) or forces
#   --creature-seed S    creature worlds: creature i seeded with S + i (default 12345)
#
# --reference counts the five N = 8 worlds whose median is the per-creature
# reference (creature seeds S, S + 8, ..., S + 32) and prints that median per
# creature; pass --late for the late window.
#
# Environment: ENGINES (default "ours box2d chipmunk"), EARLY_START (200),
# EARLY_STEPS (200), LATE_START (2000), LATE_STEPS (100), DEMO_STEPS (2000),
# BUILD_DIR (build-peers; built here if peer_bench is missing there).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-peers}"
engines="${ENGINES:-ours box2d chipmunk}"
early_start="${EARLY_START:-200}"
early_steps="${EARLY_STEPS:-200}"
late_start="${LATE_START:-2000}"
late_steps="${LATE_STEPS:-100}"
demo_steps="${DEMO_STEPS:-2000}"

mode=creatures
late=0
springs=constraints
creature_seed=12345
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) mode=demo; shift ;;
    --reference) mode=reference; shift ;;
    --late) late=1; shift ;;
    --springs)
      [ $# -ge 2 ] || { echo "--springs needs constraints or forces" >&2; exit 2; }
      case "$2" in
        constraints|forces) springs="$2" ;;
        *) echo "--springs: expected constraints or forces, got '$2'" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --creature-seed)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "--creature-seed needs a whole number" >&2; exit 2; }
      creature_seed="$2"; shift 2 ;;
    --*) echo "unknown option $1 (see the comment at the top of $0)" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  case $mode in
    demo) set -- 1 2 3 4 5 ;;
    creatures) set -- 2 8 32 128 ;;
  esac
fi

command -v valgrind >/dev/null || { echo "valgrind is needed: apt-get install valgrind" >&2; exit 1; }
if [ ! -x "$build/bench/peer_bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOK_BUILD_APP=OFF -DTOK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target peer_bench
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Prints the instructions per step of one run: callgrind's total over the steps.
# Each run measures one engine in one window of one configuration, so every
# counted step is that engine's: --repeats 0 leaves out the runs of ours alone
# (they pass through the counted steps too), --springs names one configuration
# (both would step every engine twice over), --memory-size 0 forks no children.
count() {
  local steps="$1"; shift
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
    --toggle-collect='*countedSteps*' "$build/bench/peer_bench" --memory-size 0 --repeats 0 \
    --springs "$springs" "$@" >/dev/null 2>&1
  awk -v steps="$steps" '/^(summary|totals):/ { printf "%.0f", $2 / steps; exit }' "$out/cg"
}

# One creature world: the selected window, as peer_bench's early window.
count_world() {
  local n="$1" seed="$2" engine="$3" start="$early_start" steps="$early_steps"
  if [ $late -eq 1 ]; then start="$late_start"; steps="$late_steps"; fi
  count "$steps" --engines "$engine" --sizes "$n" --no-late --demo-seeds 0 --creature-seed "$seed" \
    --early-start "$start" --early-steps "$steps"
}

window() {
  if [ $late -eq 1 ]; then echo "steps $((late_start + 1))-$((late_start + late_steps))"
  else echo "steps $((early_start + 1))-$((early_start + early_steps))"; fi
}

case $mode in
  demo)
    echo "instructions per step, steps 1-$demo_steps, springs as $springs"
    printf "%-6s" seed; for e in $engines; do printf " %14s" "$e"; done; echo
    for s in "$@"; do
      printf "%-6s" "$s"
      for e in $engines; do
        printf " %14s" "$(count "$demo_steps" --engines "$e" --sizes 0 --demo-first-seed "$s" \
          --demo-seeds 1 --demo-steps "$demo_steps")"
      done
      echo
    done ;;
  creatures)
    echo "instructions per step, $(window), springs as $springs, creature seed $creature_seed"
    printf "%-6s" N; for e in $engines; do printf " %14s" "$e"; done; echo
    for n in "$@"; do
      printf "%-6s" "$n"
      for e in $engines; do printf " %14s" "$(count_world "$n" "$creature_seed" "$e")"; done
      echo
    done ;;
  reference)
    echo "instructions per step at N = 8, $(window), springs as $springs"
    printf "%-8s" seed; for e in $engines; do printf " %14s" "$e"; done; echo
    declare -A figures
    for k in 0 1 2 3 4; do
      seed=$((creature_seed + 8 * k))
      printf "%-8s" "$seed"
      for e in $engines; do
        value="$(count_world 8 "$seed" "$e")"
        figures[$e]+="$value "
        printf " %14s" "$value"
      done
      echo
    done
    median() { tr ' ' '\n' | grep . | sort -n | sed -n 3p; }
    printf "%-8s" median; for e in $engines; do printf " %14s" "$(median <<<"${figures[$e]}")"; done; echo
    printf "%-8s" creature
    for e in $engines; do printf " %14s" "$(median <<<"${figures[$e]}" | awk '{ printf "%.0f", $1 / 8 }')"; done
    echo ;;
esac
