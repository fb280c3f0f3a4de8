"""Speed of the Python module against the headless tool, measured side by side.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench_module.py \
        --headless build/release/tools/headless/tokworld-headless [--seeds 1,2,3] [--rounds 5]

Prints three figures, each from alternating rounds in one run, so that a busy
machine slows both sides alike; each side's time is its fastest round, the
one least disturbed by other work (the median of the per-round figures is
printed beside it):

1. world.step(10_000) from Python against the headless tool's own time for the
   same steps of the same scene and seed (its summary line times the steps
   alone, as this does): the ratio, target at most 1.03.
2. The overhead per call of step(1) plus reading the state arrays, on the
   demo: a loop of step(1) and the reads against step(N) of a twin world that
   takes the same steps, the difference divided by N; target at most 2 us.
3. Two worlds stepped on two Python threads at once against one alone: steps
   per second of both together over those of one; target at least 1.7.
"""

import argparse
import re
import statistics
import subprocess
import threading
import time

import tokworld

SUMMARY = re.compile(r"^(\d+) steps in ([0-9.]+) s")


def headless_seconds(headless, steps, seed, scene):
    command = [headless, str(steps), "--seed", str(seed)]
    if scene:
        command += ["--scene", scene]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    match = SUMMARY.match(out)
    # The summary's three decimals are too coarse for short runs; these are long.
    return float(match.group(2))


def build(seed, scene):
    return tokworld.from_file(scene, seed=seed) if scene else tokworld.demo(seed=seed)


def python_seconds(steps, seed, scene):
    world = build(seed, scene)
    start = time.perf_counter()
    world.step(steps)
    return time.perf_counter() - start


def bulk_against_headless(headless, seeds, scene, rounds, steps):
    rows = []
    for seed in seeds:
        ours, theirs = [], []
        for r in range(rounds):
            # The order turns every round.
            if r % 2 == 0:
                theirs.append(headless_seconds(headless, steps, seed, scene))
                ours.append(python_seconds(steps, seed, scene))
            else:
                ours.append(python_seconds(steps, seed, scene))
                theirs.append(headless_seconds(headless, steps, seed, scene))
        rows.append((seed, min(ours), min(theirs),
                     statistics.median(o / t for o, t in zip(ours, theirs))))
    return rows


def overhead(seed, rounds, n, read):
    per_call = []
    for _ in range(rounds):
        looped, bulk = tokworld.demo(seed=seed), tokworld.demo(seed=seed)
        start = time.perf_counter()
        for _ in range(n):
            looped.step(1)
            read(looped)
        t_loop = time.perf_counter() - start
        start = time.perf_counter()
        bulk.step(n)
        t_bulk = time.perf_counter() - start
        assert (looped.state == bulk.state).all(), "the twin worlds took different steps"
        per_call.append((t_loop, t_bulk))
    return ((min(t for t, _ in per_call) - min(t for _, t in per_call)) / n,
            statistics.median((t - b) / n for t, b in per_call))


def read_four(world):
    world.positions, world.angles, world.velocities, world.angular_velocities


def read_state(world):
    world.state


def threads(seed, rounds, steps):
    """Both worlds have the same seed, so each does the lone world's work."""
    ones, twos = [], []
    for _ in range(rounds):
        one = tokworld.demo(seed=seed)
        start = time.perf_counter()
        one.step(steps)
        ones.append(time.perf_counter() - start)
        worlds = [tokworld.demo(seed=seed), tokworld.demo(seed=seed)]
        workers = [threading.Thread(target=w.step, args=(steps,)) for w in worlds]
        start = time.perf_counter()
        for t in workers:
            t.start()
        for t in workers:
            t.join()
        twos.append(time.perf_counter() - start)
    return 2 * min(ones) / min(twos), statistics.median(2 * o / t for o, t in zip(ones, twos))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--headless", required=True, help="the tokworld-headless to compare with")
    parser.add_argument("--scene", default="", help="a scene file instead of the demo (figure 1)")
    parser.add_argument("--seeds", default="1,2,3", help="seeds of figure 1 (default 1,2,3)")
    parser.add_argument("--rounds", type=int, default=9, help="rounds per figure (default 9)")
    parser.add_argument("--steps", type=int, default=10_000, help="steps of figure 1 (default 10000)")
    args = parser.parse_args()
    seeds = [int(s) for s in args.seeds.split(",")]

    print(f"1. world.step({args.steps}) against tokworld-headless {args.steps}, "
          f"{args.scene or 'demo'}, fastest of {args.rounds} rounds")
    print("   seed   python s  headless s   ratio  (median of rounds)")
    total_ours = total_theirs = 0.0
    for seed, ours, theirs, median in bulk_against_headless(args.headless, seeds, args.scene,
                                                            args.rounds, args.steps):
        total_ours += ours
        total_theirs += theirs
        print(f"   {seed:4d} {ours:10.4f} {theirs:11.4f} {ours / theirs:7.3f}  ({median:.3f})")
    print(f"   all seeds {total_ours / total_theirs:.3f} (target <= 1.03)")

    n = 20_000
    print(f"2. overhead per call on the demo, seed {seeds[0]}, {n} calls, {args.rounds} rounds")
    for label, read in (("step(1) alone", lambda w: None),
                        ("step(1) + state (n, 6)", read_state),
                        ("step(1) + positions, angles, velocities, angular velocities", read_four)):
        best, median = overhead(seeds[0], args.rounds, n, read)
        print(f"   {label:60s} {best * 1e6:5.2f} us  (median {median * 1e6:.2f})")
    print("   target <= 2 us")

    best, median = threads(seeds[0], args.rounds, args.steps)
    print(f"3. two worlds on two threads: {best:.2f} x the steps per second of one "
          f"(median {median:.2f}; target >= 1.7), {args.steps} steps each")


if __name__ == "__main__":
    main()
