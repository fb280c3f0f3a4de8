"""tokworld-sweep: runs a scene over a grid of parameters and seeds on the
same back end as tokworld-evolve, one database row per run: the parameters,
the seed and the run's measures.

A parameter is a JSON pointer into the scene file with the values it takes:
``--param /bodies/4/controller/outputs/1/offset=0.25,0.5,1`` or
``--param /bodies/4/x=0.5:2.5:5`` (five values from 0.5 to 2.5). The grid is
every combination of the parameters' values, each run with every seed.

Exit status: 0 done; 1 the run failed (the cluster, the database); 2 bad
options or a bad scene; 130 interrupted.
"""

import argparse
import copy
import itertools
import json
import math
import os
import sys
import time

import tokworld

from . import backend as backends
from .cli import _count, _positive_float, add_backend_options, stops_on_sigterm
from .evolution import MAX_SEED
from .store import Store, StoreError
from .task import TaskError, load_scene


def parse_values(text):
    """'a,b,c' (each a JSON value, else a string) or 'start:stop:count'."""
    parts = text.split(":")
    if len(parts) == 3:
        try:
            start, stop, count = float(parts[0]), float(parts[1]), int(parts[2])
        except ValueError:
            raise ValueError(f"got {text!r}; expected START:STOP:COUNT with numbers") from None
        if count < 1 or not (math.isfinite(start) and math.isfinite(stop)):
            raise ValueError(f"got {text!r}; expected finite START and STOP and a COUNT from 1 up")
        if count == 1:
            return [start]
        return [start + (stop - start) * i / (count - 1) for i in range(count)]
    values = []
    for item in text.split(","):
        try:
            values.append(json.loads(item))
        except ValueError:
            values.append(item)
    return values


def parse_param(text):
    pointer, sep, values = text.partition("=")
    if not sep or not pointer.startswith("/") or not values:
        raise argparse.ArgumentTypeError(
            f"got {text!r}; expected /JSON/POINTER=V1,V2,... or /JSON/POINTER=START:STOP:COUNT")
    try:
        return pointer, parse_values(values)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def parse_seeds(text):
    """'1-10', '3,5,8' or a mix: '1-3,7'."""
    seeds = []
    for part in text.split(","):
        low, dash, high = part.partition("-")
        try:
            first, last = int(low), int(high if dash else low)
        except ValueError:
            raise argparse.ArgumentTypeError(f"got {text!r}; expected seeds like 1-10 or 1,4,9") from None
        if not 1 <= first <= last <= MAX_SEED:
            raise argparse.ArgumentTypeError(f"got {part!r}; expected seeds from 1 to {MAX_SEED}, low to high")
        seeds.extend(range(first, last + 1))
    return seeds


def set_pointer(scene, pointer, value):
    """scene with the member at the JSON pointer set to value; the member's
    parent must exist (an object member may be new, an array index may not)."""
    keys = [k.replace("~1", "/").replace("~0", "~") for k in pointer[1:].split("/")]
    node = scene
    for depth, key in enumerate(keys):
        last = depth == len(keys) - 1
        where = "/" + "/".join(keys[:depth + 1])
        if isinstance(node, list):
            if not key.isdigit() or int(key) >= len(node):
                raise TaskError(f"{pointer}: {where} is not an element of the scene's array "
                                f"of {len(node)}")
            key = int(key)
        elif isinstance(node, dict):
            if not last and key not in node:
                raise TaskError(f"{pointer}: the scene has no {where}")
        else:
            raise TaskError(f"{pointer}: the scene's {where} is inside a value, not an object or array")
        if last:
            node[key] = value
        else:
            node = node[key]


def grid(params, seeds):
    """The runs: (index, seed, {pointer: value}), parameters slowest."""
    pointers = [p for p, _ in params]
    runs = []
    for values in itertools.product(*[v for _, v in params]):
        for seed in seeds:
            runs.append((len(runs), seed, dict(zip(pointers, values))))
    return runs


def run_chunk(task, items):
    """Runs each (index, seed, parameters) of items; one row each."""
    rows = []
    for idx, seed, parameters in items:
        began = time.perf_counter()
        scene = copy.deepcopy(task["scene"])
        row = {"idx": idx, "seed": seed, "parameters": parameters, "measures": None,
               "distance": None, "forward": None, "note": None}
        try:
            for pointer, value in parameters.items():
                set_pointer(scene, pointer, value)
            world = tokworld.from_dict(scene, seed=seed, measures=True, name=task["name"])
            i = task["creature"]
            has = i < world.creature_count
            if has:
                start, heading = world.centre(i), world.heading(i)
            world.step(task["steps"])
            row["measures"] = world.measures_json()
            if has:
                row["forward"] = float((world.centre(i) - start) @ heading)
                row["distance"] = world.measures()["creatures"][i]["distance"]
        except (tokworld.SimulationError, ValueError) as error:
            row["note"] = str(error)
        row["seconds"] = time.perf_counter() - began
        rows.append(row)
    return rows


def parser():
    p = argparse.ArgumentParser(
        prog="tokworld-sweep",
        description="Runs a scene over a grid of parameters and seeds on Dask, one SQLite row per run "
                    "with its parameters and measures.")
    p.add_argument("--scene", required=True, metavar="FILE", help="the scene file")
    p.add_argument("--param", action="append", type=parse_param, default=[], metavar="POINTER=VALUES",
                   help="a scene member (JSON pointer) and its values: V1,V2,... or START:STOP:COUNT; "
                        "repeat for a grid")
    p.add_argument("--seeds", type=parse_seeds, default=list(range(1, 11)), metavar="LIST",
                   help="the seeds of every grid point (default 1-10)")
    p.add_argument("--seconds", type=_positive_float, default=30.0, metavar="S",
                   help="simulated seconds of each run (default 30)")
    p.add_argument("--creature", type=_count, default=0, metavar="I",
                   help="the creature whose distance and forward displacement get columns (default 0)")
    p.add_argument("--db", default="sweep.sqlite", metavar="FILE", help="the database (default sweep.sqlite)")
    p.add_argument("--resume", action="store_true",
                   help="finish the database's last sweep, running only the rows it lacks")
    p.add_argument("--batch", type=_count, default=0, metavar="N",
                   help="rows committed per transaction (default: 8 per worker)")
    add_backend_options(p)
    return p


def _fail(p, message):
    p.exit(2, f"{p.prog}: error: {message}\n")


def _log(message):
    print(f"tokworld-sweep: {message}", file=sys.stderr, flush=True)


@stops_on_sigterm
def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if args.scheduler and args.workers is not None:
        _fail(p, "--workers is for the local cluster; a --scheduler has its own workers")
    pointers = [pointer for pointer, _ in args.param]
    if len(set(pointers)) != len(pointers):
        _fail(p, "--param: the same pointer is given twice")
    try:
        scene = load_scene(args.scene)
        name = os.path.abspath(args.scene)
        probe = tokworld.from_dict(scene, seed=1, name=name)
        steps = max(1, int(round(args.seconds / probe.dt)))
        runs = grid(args.param, args.seeds)
        for pointer, values in args.param:  # every value must give a scene the reader takes
            for value in values:
                trial = copy.deepcopy(scene)
                set_pointer(trial, pointer, value)
                tokworld.from_dict(trial, seed=1, name=f"{name} with {pointer}={json.dumps(value)}")
    except (TaskError, ValueError) as error:
        _fail(p, str(error))
    task = {"scene": scene, "name": name, "creature": args.creature, "steps": steps}
    options = {"scene": name, "params": args.param, "seeds": args.seeds, "seconds": args.seconds,
               "creature": args.creature}
    try:
        store = Store(args.db)
    except StoreError as error:
        _fail(p, str(error))
    try:
        with backends.make_backend(args.scheduler, args.workers, args.retries) as backend:
            run = store.run(kind="sweep") if args.resume else None
            if args.resume:
                if run is None:
                    _fail(p, f"--resume: {args.db} holds no sweep")
                if json.loads(json.dumps(options)) != run["options"]:
                    _fail(p, f"--resume: the options differ from those of sweep {run['id']}")
                run_id = run["id"]
                done = store.sweep_done(run_id)
                runs = [r for r in runs if r[0] not in done]
            else:
                run_id = store.new_run("sweep", options, task, backend.description)
            _log(f"sweep {run_id} in {args.db}: {len(runs)} runs of {steps} steps, {backend.description}")
            batch = args.batch or 8 * backend.workers
            bar = None
            if not args.quiet:
                from tqdm import tqdm
                bar = tqdm(total=len(runs), desc=f"sweep {run_id}", unit="run", file=sys.stderr)
            failed = 0
            for at in range(0, len(runs), batch):
                rows = backend.map(run_chunk, task, runs[at: at + batch],
                                   done=bar.update if bar else None)
                store.add_sweep_rows(run_id, rows)
                failed += sum(1 for r in rows if r["note"])
            if bar:
                bar.close()
            store.finish(run_id)
        _log(f"wrote sweep {run_id} to {args.db}" + (f"; {failed} runs failed (see note)" if failed else ""))
        return 0
    except backends.BackendError as error:
        _log(str(error))
        return 1
    except KeyboardInterrupt:
        _log("interrupted; the committed rows are kept (--resume finishes the sweep)")
        return 130
    finally:
        store.close()


if __name__ == "__main__":
    sys.exit(main())
