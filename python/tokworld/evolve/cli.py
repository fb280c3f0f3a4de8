"""tokworld-evolve: evolves a creature's controller with CMA-ES, evaluating
on Dask, every generation committed to an SQLite database.

Exit status: 0 done (or stopped by --stop-after); 1 the run failed (the
cluster, the database); 2 bad options or a bad scene; 130 interrupted.
"""

import argparse
import functools
import math
import os
import signal
import sys

from . import backend as backends
from .evolution import MAX_SEED, ResumeError, evolve
from .outputs import write_controller, write_plot, write_scene
from .store import Store, StoreError
from .task import MEASURES, TaskError, make_task

# The options a run's result depends on, with their defaults. They are stored
# with the run; --resume takes them from there.
RESULT_DEFAULTS = {
    "scene": None, "controller": "oscillator", "hidden": 8, "recurrent": False,
    "clock_frequency": 1.0, "creature": 0, "measure": "forward", "seconds": 30.0,
    "eval_seeds": 3, "population": 16, "generations": 30, "sigma": 0.5, "seed": 1,
}


def _whole_number_from(least):
    """An argparse type: a whole number of at least `least`."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"got {text!r}; expected a whole number") from None
        if value < least:
            raise argparse.ArgumentTypeError(f"got {value}; expected a whole number from {least} up")
        return value
    return parse


_positive_int = _whole_number_from(1)
_count = _whole_number_from(0)


def _positive_float(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"got {text!r}; expected a number") from None
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError(f"got {text}; expected a positive number")
    return value


def _seed(text):
    value = _positive_int(text)
    if value > MAX_SEED:
        raise argparse.ArgumentTypeError(f"got {value}; expected a seed from 1 to {MAX_SEED}")
    return value


def _population(text):
    value = _positive_int(text)
    if value < 2:
        raise argparse.ArgumentTypeError(f"got {value}; CMA-ES needs a population of at least 2")
    return value


def add_backend_options(parser):
    group = parser.add_argument_group("where evaluations run (not part of the result)")
    group.add_argument("--scheduler", metavar="ADDRESS",
                       help="an existing Dask scheduler (tcp://host:8786); default: a local cluster")
    group.add_argument("--workers", type=_count, metavar="N",
                       help="worker processes of the local cluster (default: one per core, "
                            f"{os.cpu_count()} here; 0: evaluate in this process, without Dask)")
    group.add_argument("--retries", type=_count, default=2, metavar="N",
                       help="times a failing Dask task is tried again (default 2)")
    group.add_argument("--quiet", action="store_true", help="no progress bars")


def parser():
    p = argparse.ArgumentParser(
        prog="tokworld-evolve",
        description="Evolves the controller of a creature in a scene with CMA-ES (DEAP), evaluating "
                    "the population in parallel on Dask. Every generation is committed to an SQLite "
                    "database; --resume continues an interrupted run to the same result.")
    task = p.add_argument_group("the task (stored with the run)")
    task.add_argument("--scene", metavar="FILE", help="the scene file (required for a new run)")
    task.add_argument("--controller", choices=("oscillator", "neural"),
                      help="what is evolved (default oscillator: offset, amplitude, frequency and "
                           "phase of four outputs)")
    task.add_argument("--hidden", type=_positive_int, metavar="N",
                      help="hidden tanh units of the neural controller (default 8)")
    task.add_argument("--recurrent", action="store_const", const=True,
                      help="the neural controller also reads its previous outputs")
    task.add_argument("--clock-frequency", type=_positive_float, metavar="HZ",
                      help="the neural controller's clock (default 1)")
    task.add_argument("--creature", type=_count, metavar="I",
                      help="the creature whose controller is evolved (default 0, the first)")
    task.add_argument("--measure", metavar="NAME",
                      help=f"what is maximised: {', '.join(MEASURES)} (default forward: the "
                           "displacement along the creature's starting heading); -NAME minimises")
    task.add_argument("--seconds", type=_positive_float, metavar="S",
                      help="simulated seconds of each evaluation (default 30)")
    task.add_argument("--eval-seeds", type=_positive_int, metavar="K",
                      help="seeds each individual is evaluated on, its fitness the mean (default 3)")
    search = p.add_argument_group("the search (stored with the run)")
    search.add_argument("--population", type=_population, metavar="N", help="default 16")
    search.add_argument("--generations", type=_positive_int, metavar="N", help="default 30")
    search.add_argument("--sigma", type=_positive_float, metavar="S",
                        help="CMA-ES's initial step size (default 0.5)")
    search.add_argument("--seed", type=_seed, metavar="N", help="the run's seed (default 1)")
    files = p.add_argument_group("files")
    files.add_argument("--db", default="evolve.sqlite", metavar="FILE",
                       help="the database (default evolve.sqlite); a new run is added to it")
    files.add_argument("--out", metavar="DIR",
                       help="where fitness.png, best-controller.json and best-scene.json go "
                            "(default: the database's folder)")
    files.add_argument("--resume", action="store_true",
                       help="continue the database's last unfinished run (or --run) with its stored "
                            "options; --generations may raise its length")
    files.add_argument("--run", type=_positive_int, metavar="ID", help="the run --resume continues")
    files.add_argument("--stop-after", type=_positive_int, metavar="N",
                       help="stop after N generations of this invocation, resumable (status 0)")
    add_backend_options(p)
    return p


def _terminated(signum, frame):
    raise KeyboardInterrupt


def stops_on_sigterm(main):
    """main() with SIGTERM stopping it as Ctrl-C does (the cluster shut down,
    what is committed kept), the previous handler back afterwards."""
    @functools.wraps(main)
    def wrapped(argv=None):
        previous = signal.signal(signal.SIGTERM, _terminated)
        try:
            return main(argv)
        finally:
            signal.signal(signal.SIGTERM, previous)
    return wrapped


def _fail(p, message):
    p.exit(2, f"{p.prog}: error: {message}\n")


def _log(message):
    print(f"tokworld-evolve: {message}", file=sys.stderr, flush=True)


def _options(p, args, stored=None):
    """The result options: the stored ones on --resume (refusing any given
    that differ, but --generations), else the given ones over the defaults."""
    given = {k: getattr(args, k) for k in RESULT_DEFAULTS if getattr(args, k) is not None}
    if stored is None:
        return {**RESULT_DEFAULTS, **given}
    options = dict(stored)
    for key, value in given.items():
        if key == "generations":
            options[key] = value
        elif key == "scene":
            if os.path.abspath(value) != os.path.abspath(stored[key]):
                _fail(p, f"--resume: --scene {value} differs from the run's {stored[key]}")
        elif stored.get(key) != value:
            _fail(p, f"--resume: --{key.replace('_', '-')} {value} differs from the run's "
                     f"{stored.get(key)}; a resumed run keeps its options")
    return options


@stops_on_sigterm
def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if args.run is not None and not args.resume:
        _fail(p, "--run names the run to --resume; give --resume too")
    if args.scheduler and args.workers is not None:
        _fail(p, "--workers is for the local cluster; a --scheduler has its own workers")
    try:
        store = Store(args.db)
    except StoreError as error:
        _fail(p, str(error))
    try:
        if args.resume:
            run = store.run(args.run)
            if run is None:
                _fail(p, f"--resume: {args.db} holds no evolution run"
                      + (f" {args.run}" if args.run else ""))
            options = _options(p, args, run["options"])
            task, run_id = run["task"], run["id"]
            if options["generations"] < run["options"]["generations"]:
                _fail(p, f"--resume: --generations {options['generations']} is fewer than the "
                         f"run's {run['options']['generations']}")
        else:
            options = _options(p, args)
            if options["scene"] is None:
                _fail(p, "--scene FILE is needed for a new run")
            options["scene"] = os.path.abspath(options["scene"])
            if options["controller"] != "neural" and any(
                    getattr(args, k) is not None for k in ("hidden", "recurrent", "clock_frequency")):
                _fail(p, "--hidden, --recurrent and --clock-frequency are for --controller neural")
            try:
                task = make_task(options["scene"], options["controller"], options["creature"],
                                 options["measure"], options["seconds"], options["hidden"],
                                 options["recurrent"], options["clock_frequency"])
            except TaskError as error:
                _fail(p, str(error))
            run_id = None
        backend = backends.make_backend(args.scheduler, args.workers, args.retries)
        with backend:
            if run_id is None:
                run_id = store.new_run("evolve", options, task, backend.description)
                _log(f"run {run_id} in {args.db}: {task['size']} parameters, population "
                     f"{options['population']}, {options['generations']} generations, "
                     f"{task['steps']} steps x {options['eval_seeds']} seeds per evaluation, "
                     f"{backend.description}")
            else:
                store.set_backend(run_id, backend.description)
                if options["generations"] != run["options"]["generations"]:
                    store.set_options(run_id, options)
            best, complete = evolve(store, run_id, options, task, backend,
                                    stop_after=args.stop_after, quiet=args.quiet, log=_log)
        if not complete:
            _log(f"stopped after {args.stop_after} generation(s); continue with --resume")
            return 0
        store.finish(run_id, best)
        out = args.out or os.path.dirname(os.path.abspath(args.db))
        os.makedirs(out, exist_ok=True)
        generations = store.generations(run_id)
        write_plot(os.path.join(out, "fitness.png"), generations,
                   f"run {run_id}: {options['controller']}, {task['measure']}, "
                   f"population {options['population']}, seed {options['seed']}")
        write_controller(os.path.join(out, "best-controller.json"), task, best["parameters"])
        write_scene(os.path.join(out, "best-scene.json"), task, best["parameters"])
        _log(f"best fitness {best['fitness']:.6g} (generation {best['generation']}, individual "
             f"{best['index']}); wrote fitness.png, best-controller.json, best-scene.json in {out}")
        return 0
    except ResumeError as error:
        _fail(p, f"--resume: {error}")
    except backends.BackendError as error:
        _log(str(error))
        return 1
    except KeyboardInterrupt:
        _log("interrupted; the committed generations are kept (--resume continues)")
        return 130
    finally:
        store.close()


if __name__ == "__main__":
    sys.exit(main())
