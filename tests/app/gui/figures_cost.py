#!/usr/bin/env python3
"""What the performance read-out and the Figures window cost at "Maximum
speed": runs the program on the X display in DISPLAY (a private Xvfb, see
with-xvfb.sh) for SECONDS at a time without them, with the read-out, and with
the read-out and the Figures window open, alternating the three for ROUNDS
rounds. Every run uses the same seed, so every run steps the same world.

For each run it prints the steps per second and the CPU time per step of the
program (all its threads) and of the X server. On a machine shared with other
work the steps per second follow the load; the CPU time per step does much
less, and what the figures add to it is their cost.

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


def x_server_pid():
    """The Xvfb that with-xvfb.sh started: a child of this script's parent."""
    parent = os.getppid()
    for task in os.listdir("/proc/%d/task" % parent):
        with open("/proc/%d/task/%s/children" % (parent, task)) as f:
            for pid in f.read().split():
                with open("/proc/%s/comm" % pid) as comm:
                    if comm.read().strip() == "Xvfb":
                        return int(pid)
    return None


def cpu_seconds(pid):
    if pid is None:
        return 0.0
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(program, seconds, extra, server):
    with tempfile.TemporaryDirectory(prefix="tokworld-cost-") as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, GSETTINGS_BACKEND="memory")
        server_before = cpu_seconds(server)
        out = subprocess.run([program, "--seed", "1", "--benchmark-seconds", str(seconds), *extra], cwd=home,
                             env=env, capture_output=True, text=True, timeout=seconds + 60)
        server_cpu = cpu_seconds(server) - server_before
    found = re.search(r"(\d+) steps in ([\d.]+) s, (\d+) steps/s.*process ([\d.]+) s of processor time", out.stdout)
    if out.returncode != 0 or not found:
        sys.exit("run %s failed (status %d): %s %s" % (extra, out.returncode, out.stdout, out.stderr))
    steps = int(found.group(1))
    # The server's time covers the program's start and end too; the program's
    # covers the timed run only.
    return float(found.group(3)), 1e6 * float(found.group(4)) / steps, 1e6 * server_cpu / steps


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    server = x_server_pid()
    results = {name: [] for name, _ in CONFIGURATIONS}
    print("%-8s %-20s %10s %14s %14s" % ("round", "configuration", "steps/s", "program µs/step", "X µs/step"))
    for round_number in range(args.rounds):
        for name, extra in CONFIGURATIONS:
            result = run(args.program, args.seconds, extra, server)
            results[name].append(result)
            print("%-8d %-20s %10.1f %14.2f %14.2f" % (round_number + 1, name, *result), flush=True)
    print()
    print("medians")
    print("%-20s %10s %14s %14s %12s" % ("configuration", "steps/s", "program µs/step", "X µs/step", "CPU vs plain"))
    base = None
    for name, _ in CONFIGURATIONS:
        rate, program_cpu, server_cpu = (statistics.median(r[i] for r in results[name]) for i in range(3))
        total = program_cpu + server_cpu
        base = base or total
        print("%-20s %10.1f %14.2f %14.2f %+11.1f%%" % (name, rate, program_cpu, server_cpu, 100.0 * (total / base - 1.0)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
