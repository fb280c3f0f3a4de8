"""What the tests of tokworld-evolve and tokworld-sweep share: the small task,
the programs run as the user runs them (in a subprocess, bounded in time), a
scheduler and workers on the loopback, and Dask's tests left out of the
sanitizer build."""

import contextlib
import json
import os
import signal
import subprocess
import sys
import time
import warnings

import pytest

# Dask's worker processes under the sanitizers' preloaded runtime are slow to
# start and report the interpreter's own doings: the tests that start a
# cluster run in the normal build only. The in-process ones run in both.
needs_dask = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                reason="Dask clusters are not started under the sanitizers")

TIMEOUT = 120

# The corridor with the creature to evolve at its left and a random walker in
# its way, whose draws make the seeds matter.
CORRIDOR = {"bodies": [
    {"type": "border", "x": 0, "y": 2, "nx": 1, "ny": 0},
    {"type": "border", "x": 60, "y": 2, "nx": -1, "ny": 0},
    {"type": "border", "x": 30, "y": 0, "nx": 0, "ny": 1},
    {"type": "border", "x": 30, "y": 4, "nx": 0, "ny": -1},
    {"type": "creature", "x": 0.6, "y": 2, "sensors": {"count": 4}},
    {"type": "creature", "x": 1.8, "y": 2},
]}

# A tiny run: two generations of six, one simulated second, two seeds.
TINY = ["--population", "6", "--generations", "2", "--seconds", "1", "--eval-seeds", "2",
        "--seed", "7", "--quiet"]


def write_scene(folder, scene=CORRIDOR, name="corridor.json"):
    path = folder / name
    path.write_text(json.dumps(scene))
    return path


def program(module, *args, timeout=TIMEOUT, check=True):
    """Runs python3 -m tokworld.evolve (or .sweep) with the arguments."""
    done = subprocess.run([sys.executable, "-m", module, *map(str, args)], capture_output=True,
                          text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise AssertionError(f"{module} {args} gave {done.returncode}:\n{done.stderr}")
    return done


def evolve(*args, **kw):
    return program("tokworld.evolve", *args, **kw)


def sweep(*args, **kw):
    return program("tokworld.evolve.sweep", *args, **kw)


def _stop(process):
    """Ends a process group started here: SIGTERM, then SIGKILL."""
    if process.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=10)


@contextlib.contextmanager
def scheduler_and_workers(folder, workers=2, timeout=60):
    """A Dask scheduler and `workers` worker processes on 127.0.0.1, each in
    its own process group, stopped on leaving whatever happened. Yields the
    scheduler's address and the workers' processes."""
    started = []
    scheduler_file = folder / "scheduler.json"
    common = {"start_new_session": True, "stdout": subprocess.DEVNULL,
              "stderr": open(folder / "dask.log", "w")}
    try:
        started.append(subprocess.Popen(
            ["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
             "--dashboard-address", "127.0.0.1:0",
             "--scheduler-file", str(scheduler_file), "--idle-timeout", "300"], **common))
        deadline = time.monotonic() + timeout
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            if time.monotonic() > deadline or started[0].poll() is not None:
                raise AssertionError("the scheduler did not start: " + (folder / "dask.log").read_text())
            time.sleep(0.1)
        address = json.loads(scheduler_file.read_text())["address"]
        for i in range(workers):
            started.append(subprocess.Popen(
                ["dask", "worker", address, "--nthreads", "1", "--nworkers", "1", "--host", "127.0.0.1",
                 "--no-dashboard", "--dashboard-address", "127.0.0.1:0", "--name", f"test-worker-{i}", "--death-timeout", "60"], **common))
        _wait_for_workers(address, workers, deadline)
        yield address, started[1:]
    finally:
        for process in reversed(started):
            _stop(process)
        common["stderr"].close()


def _wait_for_workers(address, count, deadline):
    import distributed
    with warnings.catch_warnings():
        # Debian's tornado and distributed disagree on how an event loop is made.
        warnings.simplefilter("ignore", DeprecationWarning)
        with distributed.Client(address, timeout=30) as client:
            client.wait_for_workers(count, timeout=max(1.0, deadline - time.monotonic()))
