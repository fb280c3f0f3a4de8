#!/usr/bin/env python3
"""What the performance read-out and the Figures window cost at "Maximum
speed": runs the program on the X display in DISPLAY (a private Xvfb, see
with-xvfb.sh) for SECONDS at a time without them, with the read-out, and with
the read-out and the Figures window open, alternating the three for ROUNDS
rounds, and prints the steps per second of every run and the median of each.
Every run uses the same seed, so every run steps the same world.

    tests/app/with-xvfb.sh tests/app/gui/figures_cost.py --program build/test/app/tokworld
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

CONFIGURATIONS = [("plain", []), ("read-out", ["--readout"]), ("read-out + figures", ["--readout", "--figures"])]


def run(program, seconds, extra):
    with tempfile.TemporaryDirectory(prefix="tokworld-cost-") as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, GSETTINGS_BACKEND="memory")
        out = subprocess.run([program, "--seed", "1", "--maximum-speed-run", str(seconds), *extra], cwd=home,
                             env=env, capture_output=True, text=True, timeout=seconds + 60)
    found = re.search(r"steps (\d+) seconds ([\d.]+) steps/s ([\d.]+)", out.stdout)
    if out.returncode != 0 or not found:
        sys.exit("run %s failed (status %d): %s %s" % (extra, out.returncode, out.stdout, out.stderr))
    return float(found.group(3))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    rates = {name: [] for name, _ in CONFIGURATIONS}
    for round_number in range(args.rounds):
        for name, extra in CONFIGURATIONS:
            rate = run(args.program, args.seconds, extra)
            rates[name].append(rate)
            print("round %d  %-20s %8.1f steps/s" % (round_number + 1, name, rate), flush=True)
    base = statistics.median(rates["plain"])
    print()
    print("%-20s %12s %8s" % ("configuration", "median", "vs plain"))
    for name, _ in CONFIGURATIONS:
        median = statistics.median(rates[name])
        print("%-20s %12.1f %+7.1f%%" % (name, median, 100.0 * (median / base - 1.0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
