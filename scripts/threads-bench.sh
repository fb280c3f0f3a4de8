#!/usr/bin/env bash
# Steps per second of one thread against two (or THREADS) on tiled creature
# worlds, late in the run, measured side by side: each size runs ROUNDS times
# on each count in turn, and the fastest round of each counts (the one least
# disturbed by other work). Prints wall time and the processor time of all
# threads of the step loop, and checks that both give the same digest of
# every step's state.
#
#   scripts/threads-bench.sh STEP_COST [THREADS] [ROUNDS] [SIZES...]
#
# STEP_COST is a Release build's bench/step_cost. Defaults: 2 threads, 3
# rounds, sizes 128 512 2048; the counted steps are 2001-2100.
set -euo pipefail
cost=$1
threads=${2:-2}
rounds=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(128 512 2048)
warm=2000
count=100

printf '%-10s %12s %12s %8s %14s %14s  %s\n' creatures "1 thread s" "$threads threads s" ratio "cpu s (1)" "cpu s ($threads)" digests
for n in "${sizes[@]}"; do
  best1=; best2=; cpu1=; cpu2=; d1=; d2=
  for _ in $(seq "$rounds"); do
    for t in 1 "$threads"; do
      line=$("$cost" creatures "$n" "$warm" "$count" --digest --time --threads "$t")
      wall=$(sed -E 's/.*: ([0-9.]+) s, ([0-9.]+) s of processor time/\1/' <<<"$line")
      cpu=$(sed -E 's/.*: ([0-9.]+) s, ([0-9.]+) s of processor time/\2/' <<<"$line")
      digest=$(sed -E 's/.*digest ([0-9a-f]+).*/\1/' <<<"$line")
      if [ "$t" = 1 ]; then
        d1=$digest
        if [ -z "$best1" ] || awk "BEGIN{exit !($wall < $best1)}"; then best1=$wall; cpu1=$cpu; fi
      else
        d2=$digest
        if [ -z "$best2" ] || awk "BEGIN{exit !($wall < $best2)}"; then best2=$wall; cpu2=$cpu; fi
      fi
    done
  done
  same=$([ "$d1" = "$d2" ] && echo same || echo DIFFER)
  ratio=$(awk "BEGIN{printf \"%.2f\", $best1 / $best2}")
  printf '%-10s %12s %12s %8s %14s %14s  %s\n' "$n" "$best1" "$best2" "${ratio}x" "$cpu1" "$cpu2" "$same"
done
