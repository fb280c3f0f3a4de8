#!/usr/bin/env bash
# The desktop program's speed at "Maximum speed" against the headless tool's,
# same scene and seed, measured in one run. Each round:
#  1. the window runs under a private Xvfb for SECONDS and prints its steps;
#     then the headless tool takes the same number of steps from the same seed
#     (the same work: without mouse input both follow the same trajectory);
#  2. both run at the same time, the headless tool given as many steps as it
#     made in SECONDS in step 1, so that on a busy machine both meet the same
#     load.
# It prints each program's steps per second, the processor seconds of the
# window's stepping thread and of the headless tool for the same steps, and
# the ratios: window / headless.
#
#   scripts/bench-window.sh [--build DIR] [--seconds N] [--seed N] [--rounds N] [SCENE.json]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
seconds=10
seed=3
rounds=1
scene=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "bench-window: unknown option $1" >&2; exit 2 ;;
    *) scene=("$1"); shift ;;
  esac
done
window=$build/app/tokworld
headless=$build/tools/headless/tokworld-headless
for program in "$window" "$headless"; do
  [ -x "$program" ] || { echo "bench-window: $program is missing; build tokworld and tokworld-headless" >&2; exit 2; }
done
scene_option=()
[ ${#scene[@]} -gt 0 ] && scene_option=(--scene "${scene[0]}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_window() {
  XDG_CONFIG_HOME=$scratch tests/app/with-xvfb.sh "$window" ${scene[@]+"${scene[@]}"} \
    --seed "$seed" --benchmark-seconds "$seconds"
}
run_headless() {  # STEPS: prints the summary line and the processor time
  /usr/bin/time -f '%U %S' -o "$scratch/time" "$headless" "$1" --seed "$seed" \
    ${scene_option[@]+"${scene_option[@]}"}
  echo "processor $(awk '{ print $1 + $2 }' "$scratch/time") s"
}
# "N steps in T s, R steps/s, ..." -> R
rate() { awk -F', ' '{ print $2 + 0 }' <<<"$1"; }

for round in $(seq "$rounds"); do
  echo "round $round, one after the other:"
  window_line=$(run_window)
  steps=${window_line%% steps in*}
  headless_out=$(run_headless "$steps")
  echo "  window:   $window_line"
  echo "  headless: ${headless_out//$'\n'/; }"
  window_cpu=$(sed -n 's/.*stepping thread \([0-9.]*\) s of processor.*/\1/p' <<<"$window_line")
  headless_cpu=$(sed -n 's/^processor \([0-9.]*\) s$/\1/p' <<<"$headless_out")
  headless_rate=$(rate "$headless_out")
  awk -v w="$(rate "$window_line")" -v h="$headless_rate" -v wc="$window_cpu" -v hc="$headless_cpu" \
    'BEGIN { printf "  ratio of steps per second %.3f; of processor time per step (headless / window) %.3f\n", w / h, hc / wc }'

  echo "round $round, at the same time:"
  target=$(awk -v h="$headless_rate" -v s="$seconds" 'BEGIN { printf "%d", h * s }')
  run_headless "$target" >"$scratch/together" &
  headless_pid=$!
  window_line=$(run_window)
  wait "$headless_pid"
  headless_out=$(cat "$scratch/together")
  echo "  window:   $window_line"
  echo "  headless: ${headless_out//$'\n'/; }"
  awk -v w="$(rate "$window_line")" -v h="$(rate "$headless_out")" \
    'BEGIN { printf "  ratio of steps per second %.3f\n", w / h }'
done
