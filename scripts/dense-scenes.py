#!/usr/bin/env python3
"""Writes the dense-pile scenes that the solver's cost and memory are measured on.

    scripts/dense-scenes.py [FOLDER]     (default: bench/scenes)

- creatures-40-in-2x2.json: forty creatures placed at random in a walled 2 x 2
  arena, so that their rings overlap and press into one large group of
  coupled contacts;
- creatures-15-at-one-point.json: fifteen creatures centred on one point of
  the 6 x 4 arena;
- balls-300-in-box.json: 300 balls of radius 0.1 at random in a walled
  0.6 x 0.6 box (about 20 KB of JSON);
- balls-33-pile.json: 29 balls in a heap at one point of the 6 x 4 arena
  (33 bodies with the walls), a small pile for quick profiles;
- creatures-80-at-the-centre.json: eighty creatures at random in a 1.1 x 1.1
  square at the centre of the 6 x 4 arena: for its first fifteen steps or so
  each takes about a second, which the window's test of commands during a
  long step relies on (its walls are the picture's edges, as the demo's).

The positions come from a fixed generator, so the files are the same on every
run; they are also kept in bench/scenes/.
"""
import json
import os
import random
import sys


def walls(width, height):
    return [
        {"type": "border", "x": 0, "y": height / 2, "nx": 1, "ny": 0},
        {"type": "border", "x": width, "y": height / 2, "nx": -1, "ny": 0},
        {"type": "border", "x": width / 2, "y": 0, "nx": 0, "ny": 1},
        {"type": "border", "x": width / 2, "y": height, "nx": 0, "ny": -1},
    ]


def rounded(v):
    return round(v, 4)


def write(folder, name, bodies):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write('{\n  "bodies": [\n')
        out.write(",\n".join("    " + json.dumps(b) for b in bodies))
        out.write("\n  ]\n}\n")
    print(path)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "bench", "scenes")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261231)

    bodies = walls(2, 2)
    for _ in range(40):
        bodies.append({"type": "creature", "x": rounded(rng.uniform(0.45, 1.55)),
                       "y": rounded(rng.uniform(0.45, 1.55))})
    write(folder, "creatures-40-in-2x2.json", bodies)

    bodies = walls(6, 4) + [{"type": "creature", "x": 3.0, "y": 2.0} for _ in range(15)]
    write(folder, "creatures-15-at-one-point.json", bodies)

    bodies = walls(0.6, 0.6)
    for _ in range(300):
        bodies.append({"type": "ball", "radius": 0.1, "x": rounded(rng.uniform(0.1, 0.5)),
                       "y": rounded(rng.uniform(0.1, 0.5))})
    write(folder, "balls-300-in-box.json", bodies)

    bodies = walls(6, 4)
    for _ in range(29):
        bodies.append({"type": "ball", "radius": 0.1, "x": rounded(3.0 + rng.uniform(-0.2, 0.2)),
                       "y": rounded(0.1 + rng.uniform(0.0, 0.4))})
    write(folder, "balls-33-pile.json", bodies)

    bodies = walls(6, 4)
    for _ in range(80):
        bodies.append({"type": "creature", "x": rounded(rng.uniform(2.45, 3.55)),
                       "y": rounded(rng.uniform(1.45, 2.55))})
    write(folder, "creatures-80-at-the-centre.json", bodies)


if __name__ == "__main__":
    main()
