#!/usr/bin/env bash
# Checks that two builds simulate alike to the last bit: demo traces and the
# traces of the shipped example scenes and of three dense piles compared byte
# for byte, and digests of the exact state of tiled creature worlds after
# every step (bench/step_cost) compared. A build configured with
# -DCMAKE_CXX_FLAGS=-DTOK_NO_WIDE_KERNELS against one without checks that the
# solver's loops built for AVX2 give the bits of the others
# (dynamics/solver/WideKernels.h).
#
#   scripts/compare-builds.sh BUILD_A BUILD_B [STEPS]
#
# BUILD_A and BUILD_B are build directories holding tools/headless/tokworld-headless
# and bench/step_cost (configure with -DTOK_BUILD_APP=OFF; build those two
# targets). STEPS (default 2000) is the length of the demo runs and of the small
# creature worlds; the larger worlds run fewer steps to keep the check short.
# With THREADS=N in the environment BUILD_B steps on N threads (--threads N),
# BUILD_A on one: the same build given twice checks that more threads change
# nothing. Exits 0 when everything agrees, 1 otherwise.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_A BUILD_B [STEPS]" >&2
  exit 2
fi
a=$1
b=$2
steps=${3:-2000}
threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs both headless tools with the arguments after LABEL and compares their traces.
compare_traces() {
  local label=$1; shift
  local n=${run_steps:-$steps}
  "$a/tools/headless/tokworld-headless" "$n" "$@" --trace "$work/a.jsonl" -q
  "$b/tools/headless/tokworld-headless" "$n" "$@" "${threads[@]}" --trace "$work/b.jsonl" -q
  if cmp -s "$work/a.jsonl" "$work/b.jsonl"; then
    echo "$label, $n steps: traces identical"
  else
    echo "$label, $n steps: traces DIFFER ($(cmp "$work/a.jsonl" "$work/b.jsonl" | head -1))"
    status=1
  fi
}

for seed in 1 2 3 4 5 6 7 8; do
  compare_traces "demo seed $seed" --seed "$seed"
done

# The example scenes shipped beside the headless tool, read from this checkout.
scenes="$(cd "$(dirname "$0")/.." && pwd)/tools/headless/scenes"
for scene in "$scenes"/*.json; do
  # A scene that only BUILD_B reads (its format is newer than BUILD_A) cannot
  # be compared; it is named, and the comparison goes on.
  if ! "$a/tools/headless/tokworld-headless" 1 --scene "$scene" -q >/dev/null 2>&1 &&
     "$b/tools/headless/tokworld-headless" 1 --scene "$scene" -q >/dev/null 2>&1; then
    echo "scene $(basename "$scene" .json): only $b reads it, not compared"
    continue
  fi
  compare_traces "scene $(basename "$scene" .json), seed 1" --seed 1 --scene "$scene"
done

# Dense piles, whose large blocks take the solver's other ways (the pivoted
# factor, the spectral cut, the loops built for wider vectors): ten steps
# each, a few seconds.
dense="$(cd "$(dirname "$0")/.." && pwd)/bench/scenes"
for scene in creatures-40-in-2x2 creatures-15-at-one-point balls-300-in-box; do
  run_steps=10 compare_traces "dense pile $scene, seed 1" --seed 1 --scene "$dense/$scene.json"
done

for world in "2 $steps" "8 $steps" "32 $steps" "128 $((steps / 2))" "512 $((steps / 5))"; do
  set -- $world
  for seed in 1 2; do
    da=$("$a/bench/step_cost" creatures "$1" 0 "$2" --digest "$seed")
    db=$("$b/bench/step_cost" creatures "$1" 0 "$2" --digest "${threads[@]}" "$seed")
    if [ "$da" = "$db" ]; then
      echo "$1 creatures, seed $seed, $2 steps: identical ($da)"
    else
      echo "$1 creatures, seed $seed, $2 steps: DIFFER: $da / $db"
      status=1
    fi
  done
done
exit $status
