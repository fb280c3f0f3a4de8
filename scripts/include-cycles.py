#!/usr/bin/env python3
"""Prints every include cycle among the files under the given folders.

Follows the `#include "..."` lines of the C++ files there. A header and the
source file of the same name count as one unit (X.h and X.cpp are X): a
class's .cpp that includes a header which includes the class's header back
ties the two classes together as firmly as two headers including each other
would, and the compiler would never notice. An include is
looked up as the compiler looks up a quoted include: next to the including
file first, then in each include root (-I, default: the repository root,
since the project's include paths start there). Includes that resolve to no
file, or to a file outside the given folders, are not followed. Exits 1 when
there is a cycle, 0 when there is none.

With --by-folder every folder is one unit, and each arrow of a cycle is shown
with the includes that make it: how layers such as world/ and dynamics/
depend on each other, and through which files.

    scripts/include-cycles.py app
    scripts/include-cycles.py -I . -I tests app tests/app
    scripts/include-cycles.py --by-folder world dynamics
"""

import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def graph(folders, roots, unit_of):
    """Unit -> the units it includes, and (unit, unit) -> the includes behind
    that arrow as (file, included file) pairs."""
    files = {p.resolve() for f in folders for p in Path(f).rglob("*")
             if p.is_file() and p.suffix in SOURCES}
    edges = {}
    reasons = {}
    for path in files:
        unit = unit_of(path)
        targets = edges.setdefault(unit, set())
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            for base in [path.parent, *roots]:
                candidate = (base / name).resolve()
                if candidate.is_file():
                    if candidate in files and unit_of(candidate) != unit:
                        targets.add(unit_of(candidate))
                        reasons.setdefault((unit, unit_of(candidate)), []).append((path, candidate))
                    break
    return {unit: sorted(targets) for unit, targets in edges.items()}, reasons


def cycles(edges):
    """Each cycle once, found by a depth-first search over the back edges."""
    found = []
    state = {}  # 1: on the current path, 2: finished
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in edges.get(node, []):
            if state.get(nxt) == 1:
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="+", help="folders whose files are checked")
    parser.add_argument("-I", dest="roots", action="append", default=None,
                        help="an include root (repeatable; default: the repository root)")
    parser.add_argument("--by-folder", action="store_true",
                        help="one unit per folder; show the includes behind each arrow of a cycle")
    args = parser.parse_args()
    roots = [Path(r).resolve() for r in (args.roots or [Path(__file__).resolve().parent.parent])]
    sys.setrecursionlimit(10000)
    unit_of = (lambda p: p.parent) if args.by_folder else (lambda p: p.with_suffix(""))
    edges, reasons = graph(args.folders, roots, unit_of)
    found = cycles(edges)
    here = Path.cwd()

    def shown(p):
        return str(p.relative_to(here)) if p.is_relative_to(here) else str(p)

    for cycle in found:
        print(" -> ".join(shown(p) for p in cycle))
        if args.by_folder:
            for a, b in zip(cycle, cycle[1:]):
                for path, included in sorted(reasons[(a, b)]):
                    print(f"    {shown(path)} includes {shown(included)}")
    if not found:
        print("no include cycle")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
