"""Figures for tokworld-evolve, side by side in one run:

1. evaluations per second of the evolution loop evaluating in this process,
   on a local Dask cluster of one worker and of two (the Dask overhead is one
   worker against the plain loop; the scaling two workers against one);
2. an evolved oscillator gait (population 16, 30 generations) against the
   random controller and the hand-tuned gait, measured by the headless tool
   on ten held-out seeds.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench_evolve.py \\
        --headless build/release/tools/headless/tokworld-headless
"""

import argparse
import json
import os
import pathlib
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
    task = make_task(str(SCENES / "random-corridor.json"), seconds=args.seconds)
    options = dict(cli.RESULT_DEFAULTS, population=args.population, generations=args.generations,
                   eval_seeds=args.eval_seeds, seed=1)
    evaluations = args.population * args.generations
    backs = {"in-process": backends.InProcess(),
             "dask, 1 worker": backends.DaskBackend(workers=1, chunks_per_worker=args.chunks),
             "dask, 2 workers": backends.DaskBackend(workers=2, chunks_per_worker=args.chunks)}
    for b in backs.values():
        b.__enter__()
    times = {name: [] for name in backs}
    results = {}
    try:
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
    finally:
        for b in backs.values():
            b.__exit__(None, None, None)
    per_eval = args.eval_seeds * task["steps"]
    print(f"1. the evolution loop, population {args.population}, {args.generations} generations, "
          f"{args.eval_seeds} seeds x {task['steps']} steps ({args.seconds:g} s) per evaluation, "
          f"fastest of {args.rounds} rounds")
    print(f"   {'back end':<18}{'evaluations/s':>14}{'seconds':>9}  (median)")
    rate = {}
    for name, t in times.items():
        rate[name] = evaluations / min(t)
        print(f"   {name:<18}{rate[name]:>14.1f}{min(t):>9.3f}  ({statistics.median(t):.3f})")
    print(f"   one evaluation in this process: {min(times['in-process']) / evaluations * 1e3:.2f} ms "
          f"({per_eval} steps)")
    print(f"   two workers / one: {rate['dask, 2 workers'] / rate['dask, 1 worker']:.2f} x (target >= 1.8)")
    overhead = rate["in-process"] / rate["dask, 1 worker"] - 1
    print(f"   Dask overhead, one worker against the plain loop: {overhead * 100:.1f} % (target <= 10 %)")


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


def gait(args):
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        began = time.perf_counter()
        command = ["--scene", str(SCENES / "random-corridor.json"), "--population", "16",
                   "--generations", "30", "--seed", str(args.gait_seed), "--db", str(folder / "evolve.sqlite"),
                   "--out", str(args.out or folder), "--quiet", "--workers", str(args.workers)]
        if cli.main(command) != 0:
            sys.exit("the evolution failed")
        took = time.perf_counter() - began
        out = pathlib.Path(args.out or folder)
        import sqlite3
        db = sqlite3.connect(folder / "evolve.sqlite")
        used = set()
        for (seeds,) in db.execute("SELECT seeds FROM generations"):
            used.update(json.loads(seeds))
        held_out = [s for s in range(1, 11)]
        assert not used & set(held_out), "held-out seeds were evaluation seeds"
        best = db.execute("SELECT best_fitness FROM runs").fetchone()[0]
        print(f"2. evolved oscillator gait: tokworld-evolve {' '.join(command[:8])} ... "
              f"({args.workers} workers) in {took:.1f} s, best fitness {best:.4f}")
        print("   held-out seeds 1-10, medians over the seeds (tokworld-headless --measures)")
        print(f"   {'controller':<28}{'30 s distance':>14}{'30 s forward':>13}{'60 s distance':>14}")
        rows = [("random (random-corridor)", SCENES / "random-corridor.json"),
                ("hand-tuned (oscillator-gait)", SCENES / "oscillator-gait.json"),
                ("evolved (best-scene)", out / "best-scene.json")]
        figures = {}
        for name, scene in rows:
            d30, f30 = headless_medians(args.headless, scene, held_out, 1500, folder)
            d60, _ = headless_medians(args.headless, scene, held_out, 3000, folder)
            figures[name] = d30
            print(f"   {name:<28}{d30:>14.4f}{f30:>13.4f}{d60:>14.4f}")
        random = figures["random (random-corridor)"]
        print(f"   evolved / random: {figures['evolved (best-scene)'] / random:.1f} x (target >= 5); "
              f"evolved - hand-tuned: {figures['evolved (best-scene)'] - figures['hand-tuned (oscillator-gait)']:+.2e}")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--headless", help="the headless tool, for part 2 (default: part 2 is left out)")
    p.add_argument("--population", type=int, default=16)
    p.add_argument("--generations", type=int, default=10)
    p.add_argument("--eval-seeds", type=int, default=3)
    p.add_argument("--seconds", type=float, default=30.0)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--chunks", type=int, default=2, help="Dask tasks per worker and generation")
    p.add_argument("--workers", type=int, default=2, help="workers of the gait's evolution")
    p.add_argument("--gait-seed", type=int, default=1)
    p.add_argument("--out", help="keep the gait's fitness.png and best files here")
    p.add_argument("--part", choices=("1", "2", "both"), default="both")
    args = p.parse_args()
    if args.part in ("1", "both"):
        scaling(args)
    if args.part in ("2", "both") and args.headless:
        gait(args)


if __name__ == "__main__":
    main()
