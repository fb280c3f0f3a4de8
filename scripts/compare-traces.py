#!/usr/bin/env python3
"""Compares two traces of the headless tool step by step.

Prints the largest difference of any body's position or angle (angles compared
on the circle, since a trace keeps them in [0, 2 pi)) at a few steps, and the
first step at which it exceeds each of several thresholds: where two runs that
should agree up to rounding part, and how fast the difference grows after.

    scripts/compare-traces.py fast.jsonl literal.jsonl
"""
import json
import math
import sys

THRESHOLDS = [1e-12, 1e-9, 1e-6, 1e-3, 1e-1]
CHECKPOINTS = [200, 500, 1000, 2000, 5000]


def main(first_path, second_path):
    first_above = {t: None for t in THRESHOLDS}
    at_checkpoint = {}
    worst = 0.0
    step = 0
    with open(first_path) as first, open(second_path) as second:
        for line_a, line_b in zip(first, second):
            a = json.loads(line_a)
            b = json.loads(line_b)
            if a["step"] != b["step"]:
                sys.exit(f"the traces record different steps: {a['step']} and {b['step']}")
            step = a["step"]
            difference = 0.0
            for body_a, body_b in zip(a["bodies"], b["bodies"]):
                difference = max(difference, abs(body_a[0] - body_b[0]), abs(body_a[1] - body_b[1]))
                angle = abs(body_a[2] - body_b[2]) % (2 * math.pi)
                difference = max(difference, min(angle, 2 * math.pi - angle))
            worst = max(worst, difference)
            if step in CHECKPOINTS:
                at_checkpoint[step] = worst
            for t in THRESHOLDS:
                if first_above[t] is None and difference > t:
                    first_above[t] = step
    print(f"{step} steps compared; largest difference {worst:.3g}")
    print("largest difference up to step: " +
          ", ".join(f"{s}: {d:.2g}" for s, d in sorted(at_checkpoint.items())))
    print("first step above: " +
          ", ".join(f"{t:g}: {first_above[t] if first_above[t] is not None else '-'}" for t in THRESHOLDS))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
