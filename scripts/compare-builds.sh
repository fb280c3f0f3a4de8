#!/usr/bin/env bash
# Checks that two builds simulate alike to the last bit: demo traces compared
# byte for byte, and digests of the exact state of tiled creature worlds after
# every step (bench/step_cost) compared.
#
#   scripts/compare-builds.sh BUILD_A BUILD_B [STEPS]
#
# BUILD_A and BUILD_B are build directories holding tools/headless/tokworld-headless
# and bench/step_cost (configure with -DTOK_BUILD_APP=OFF; build those two
# targets). STEPS (default 2000) is the length of the demo runs and of the small
# creature worlds; the larger worlds run fewer steps to keep the check short.
# Exits 0 when everything agrees, 1 otherwise.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_A BUILD_B [STEPS]" >&2
  exit 2
fi
a=$1
b=$2
steps=${3:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

for seed in 1 2 3 4 5 6 7 8; do
  "$a/tools/headless/tokworld-headless" "$steps" --seed "$seed" --trace "$work/a.jsonl" -q
  "$b/tools/headless/tokworld-headless" "$steps" --seed "$seed" --trace "$work/b.jsonl" -q
  if cmp -s "$work/a.jsonl" "$work/b.jsonl"; then
    echo "demo seed $seed, $steps steps: traces identical"
  else
    echo "demo seed $seed, $steps steps: traces DIFFER ($(cmp "$work/a.jsonl" "$work/b.jsonl" | head -1))"
    status=1
  fi
done

for world in "2 $steps" "8 $steps" "32 $steps" "128 $((steps / 2))" "512 $((steps / 5))"; do
  set -- $world
  for seed in 1 2; do
    da=$("$a/bench/step_cost" creatures "$1" 0 "$2" --digest "$seed")
    db=$("$b/bench/step_cost" creatures "$1" 0 "$2" --digest "$seed")
    if [ "$da" = "$db" ]; then
      echo "$1 creatures, seed $seed, $2 steps: identical ($da)"
    else
      echo "$1 creatures, seed $seed, $2 steps: DIFFER: $da / $db"
      status=1
    fi
  done
done
exit $status
