"""Figures for tokworld-evolve, side by side in one run:

1. evaluations per second of the evolution loop evaluating in this process,
   on a local Dask cluster of one worker and of two (the Dask overhead is one
   worker against the plain loop; the scaling two workers against one);
2. evolved oscillator gaits (population 16, 30 generations), in the corridor
   and in the shaft, against the random controller and the hand-tuned gait,
   measured by the headless tool on ten held-out seeds.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench_evolve.py \\
        --headless build/release/tools/headless/tokworld-headless
"""

import argparse
import json
import os
import pathlib
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

from tokworld.evolve import backend as backends
from tokworld.evolve import cli
from tokworld.evolve.evolution import evolve
from tokworld.evolve.store import Store
from tokworld.evolve.task import make_task

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES = ROOT / "tools/headless/scenes"


def scaling(args):
    """The three back ends round by round, one after another, for each
    population: what Dask costs is a round trip per generation, so its share
    shrinks as a generation grows."""
    task = make_task(str(SCENES / "random-corridor.json"), seconds=args.seconds)
    backs = {"in-process": backends.InProcess(),
             "dask, 1 worker": backends.DaskBackend(workers=1, chunks_per_worker=args.chunks),
             "dask, 2 workers": backends.DaskBackend(workers=2, chunks_per_worker=args.chunks)}
    for b in backs.values():
        b.__enter__()
    rows = []
    try:
        for population in args.populations:
            generations = max(1, round(args.evaluations / population))
            options = dict(cli.RESULT_DEFAULTS, population=population, generations=generations,
                           eval_seeds=args.eval_seeds, seed=1)
            times = {name: [] for name in backs}
            results = {}
            for name, b in backs.items():  # warm up: workers import the module, first worlds built
                evolve(Store(":memory:"), 1, dict(options, generations=1), task, b, quiet=True)
            for _ in range(args.rounds):
                for name, b in backs.items():
                    store = Store(":memory:")
                    run_id = store.new_run("evolve", options, task, name)
                    began = time.perf_counter()
                    best, _ = evolve(store, run_id, options, task, b, quiet=True)
                    times[name].append(time.perf_counter() - began)
                    results.setdefault(name, best["fitness"])
                    assert best["fitness"] == results["in-process"], "the back ends disagree"
            rows.append((population, generations, times))
    finally:
        for b in backs.values():
            b.__exit__(None, None, None)
    print(f"1. the evolution loop, {args.eval_seeds} seeds x {task['steps']} steps ({args.seconds:g} s) "
          f"per evaluation, {args.chunks} Dask tasks per worker and generation; evaluations per second, "
          f"fastest of {args.rounds} rounds (median)")
    print(f"   {'population':>10}{'generations':>12}{'in-process':>17}{'dask, 1 worker':>17}"
          f"{'dask, 2 workers':>17}{'two / one':>11}{'overhead':>10}")
    for population, generations, times in rows:
        evaluations = population * generations
        rate = {name: evaluations / min(t) for name, t in times.items()}
        median = {name: evaluations / statistics.median(t) for name, t in times.items()}
        cells = "".join(f"{rate[n]:>9.1f} ({median[n]:>5.1f})" for n in backs)
        two = rate["dask, 2 workers"] / rate["dask, 1 worker"]
        overhead = rate["in-process"] / rate["dask, 1 worker"] - 1
        print(f"   {population:>10}{generations:>12}{cells}{two:>10.2f}x{overhead * 100:>9.1f}%")
    first = rows[0][2]
    print(f"   one evaluation in this process: "
          f"{min(first['in-process']) / (rows[0][0] * rows[0][1]) * 1e3:.2f} ms "
          f"({args.eval_seeds * task['steps']} steps); targets: two / one >= 1.8 x, overhead <= 10 %")


def headless_medians(tool, scene, seeds, steps, folder):
    distance, forward = [], []
    for seed in seeds:
        out = folder / f"m-{seed}.json"
        subprocess.run([tool, str(steps), "--seed", str(seed), "--quiet", "--scene", str(scene),
                        "--measures", str(out)], check=True, timeout=300)
        creature = json.loads(out.read_text())["creatures"][0]
        distance.append(creature["distance"])
        forward.append(creature["displacement"][0])  # every scene here starts heading along +x
    return statistics.median(distance), statistics.median(forward)


# The two tasks the gait is evolved for, each with its random walker (the
# scene evolved from) and the hand-tuned gait in the same place. In the
# corridor the creature starts heading along it and nothing slows it, so the
# hand-tuned gait's steady full thrust is already the most any controller
# reaches; in the shaft it starts heading across, 1.5 from the wall it faces,
# and has to turn to get anywhere.
TASKS = (("corridor", "random-corridor.json", "oscillator-gait.json", "forward"),
         ("shaft", "random-shaft.json", "oscillator-gait-shaft.json", "distance"))


def gait(args):
    print(f"2. evolved oscillator gaits, population 16, 30 generations, seed {args.gait_seed}, "
          f"{args.workers} workers; held-out seeds 1-10, medians over the seeds "
          "(tokworld-headless --measures)")
    for name, random_scene, hand_scene, measure in TASKS:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            out = pathlib.Path(args.out) / name if args.out else folder
            began = time.perf_counter()
            command = ["--scene", str(SCENES / random_scene), "--measure", measure,
                       "--population", "16", "--generations", "30", "--seed", str(args.gait_seed),
                       "--db", str(folder / "evolve.sqlite"), "--out", str(out), "--quiet",
                       "--workers", str(args.workers)]
            if cli.main(command) != 0:
                sys.exit("the evolution failed")
            took = time.perf_counter() - began
            db = sqlite3.connect(folder / "evolve.sqlite")
            used = set()
            for (seeds,) in db.execute("SELECT seeds FROM generations"):
                used.update(json.loads(seeds))
            held_out = list(range(1, 11))
            assert not used & set(held_out), "held-out seeds were evaluation seeds"
            best = db.execute("SELECT best_fitness FROM runs").fetchone()[0]
            db.close()
            print(f"   {name}: tokworld-evolve --scene tools/headless/scenes/{random_scene} "
                  f"--measure {measure} ... in {took:.1f} s, best fitness {best:.4f}")
            print(f"   {'controller':<36}{'30 s distance':>14}{'30 s forward':>13}{'60 s distance':>14}")
            rows = [(f"random ({random_scene})", SCENES / random_scene),
                    (f"hand-tuned ({hand_scene})", SCENES / hand_scene),
                    ("evolved (best-scene.json)", out / "best-scene.json")]
            figures = []
            for label, scene in rows:
                d30, f30 = headless_medians(args.headless, scene, held_out, 1500, folder)
                d60, _ = headless_medians(args.headless, scene, held_out, 3000, folder)
                figures.append(d30)
                print(f"   {label:<36}{d30:>14.4f}{f30:>13.4f}{d60:>14.4f}")
            random, hand, evolved = figures
            print(f"   evolved / random: {evolved / random:.1f} x (target >= 5); "
                  f"evolved / hand-tuned: {evolved / hand:.2f} x (evolved - hand-tuned {evolved - hand:+.2e})")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--headless", help="the headless tool, for part 2 (default: part 2 is left out)")
    p.add_argument("--populations", type=lambda v: [int(x) for x in v.split(",")], default=[16, 32, 64],
                   help="comma-separated populations the evolution loop is measured at (default 16,32,64)")
    p.add_argument("--evaluations", type=int, default=160,
                   help="evaluations per round of the loop's figures; the generations follow from the population")
    p.add_argument("--eval-seeds", type=int, default=3)
    p.add_argument("--seconds", type=float, default=30.0)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--chunks", type=int, default=2, help="Dask tasks per worker and generation")
    p.add_argument("--workers", type=int, default=2, help="workers of the gait's evolution")
    p.add_argument("--gait-seed", type=int, default=1)
    p.add_argument("--out", help="keep the gait's fitness.png and best files here")
    p.add_argument("--part", choices=("loop", "gaits", "both", "1", "2"), default="both",
                   help="the evolution loop's figures (loop, or 1), the gaits' (gaits, or 2), or both")
    args = p.parse_args()
    if args.part in ("loop", "1", "both"):
        scaling(args)
    if args.part in ("gaits", "2", "both") and args.headless:
        gait(args)


if __name__ == "__main__":
    main()
