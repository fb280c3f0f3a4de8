#!/usr/bin/env bash
# Runs the example scenes of one sensing creature for seeds 1 to 10 — in the
# walled 6 × 4 arena random-walker and wall-avoider, in a 60 × 4 corridor
# random-corridor and oscillator-gait, in a 4 × 60 shaft random-shaft and
# oscillator-gait-shaft; the same start, only the controller differs within
# each pair — and prints, per scene, the medians over the seeds of how far
# the creature ended up from where it started (distance), of the seconds it
# spent touching a wall (wallContactTime) and of the length of its path
# (pathLength), so that a controller that keeps off the walls by standing still
# shows as such.
#
#   scripts/compare-controllers.sh [TOOL [STEPS]]
#
# TOOL is the headless program (default
# build/headless/tools/headless/tokworld-headless, as the README builds it);
# STEPS the length of each run (default 3000, 60 seconds of simulated time).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/headless/tools/headless/tokworld-headless}
steps=${2:-3000}
if [ ! -x "$tool" ]; then
  echo "$0: no headless program at $tool; build the target tokworld-headless or name it" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scenes="random-walker wall-avoider random-corridor oscillator-gait random-shaft oscillator-gait-shaft"
for scene in $scenes; do
  for seed in 1 2 3 4 5 6 7 8 9 10; do
    "$tool" "$steps" --seed "$seed" --quiet --scene "$root/tools/headless/scenes/$scene.json" \
      --measures "$work/$scene-$seed.json"
  done
done

python3 - "$work" "$steps" $scenes <<'PY'
import json, os, statistics, sys

work, steps, scenes = sys.argv[1], sys.argv[2], sys.argv[3:]
print(f"{steps} steps, seeds 1-10, medians over the seeds")
print(f"{'scene':<22}{'distance':>10}{'wallContactTime':>17}{'pathLength':>12}")
for scene in scenes:
    runs = []
    for seed in range(1, 11):
        with open(os.path.join(work, f"{scene}-{seed}.json")) as f:
            runs.append(json.load(f)["creatures"][0])
    def median(key):
        return statistics.median(r[key] for r in runs)
    print(f"{scene:<22}{median('distance'):>10.2f}{median('wallContactTime'):>17.2f}{median('pathLength'):>12.2f}")
PY
