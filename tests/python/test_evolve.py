"""tokworld-evolve: a run's result depends on its seed and options only (not
on the workers, the back end, or an interruption), failures get the worst
fitness, and what it writes shows the best creature."""

import json
import math
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

import pytest

import tokworld
from tokworld.evolve import cli
from tokworld.evolve.store import contents
from tokworld.evolve.task import evaluate, make_task

from evolve_helpers import (CORRIDOR, TINY, TIMEOUT, evolve, needs_dask, scheduler_and_workers,
                            write_scene)


@pytest.fixture
def scene(tmp_path):
    return write_scene(tmp_path)


def _run(tmp_path, scene, name, *extra):
    db = tmp_path / f"{name}.sqlite"
    out = tmp_path / name
    evolve("--scene", scene, *TINY, "--db", db, "--out", out, *extra)
    return db, out


@pytest.mark.parametrize("controller", [
    ["--controller", "oscillator"],
    ["--controller", "neural", "--hidden", "3", "--recurrent", "--clock-frequency", "2"],
])
def test_the_in_process_loop_writes_a_whole_run_and_its_best_creature(tmp_path, scene, controller):
    db, out = _run(tmp_path, scene, "plain", "--workers", "0", *controller)
    db_contents = contents(db)
    [run] = db_contents["runs"]
    assert run[3] == "done"
    generations, individuals = db_contents["generations"], db_contents["individuals"]
    assert [g[0] for g in generations] == [0, 1]
    assert len(individuals) == 12
    seeds = [json.loads(g[1]) for g in generations]
    assert all(len(s) == 2 for s in seeds) and seeds[0] != seeds[1]
    # The run's best is the best individual of all, and its stored values are
    # the measure on each of its seeds.
    best = max(individuals, key=lambda i: i[3])
    assert run[4] == best[3] and (run[5], run[6]) == (best[0], best[1])
    values = json.loads(best[5])
    assert best[3] == pytest.approx(sum(values) / 2, abs=0)
    assert (out / "fitness.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

    # The scene written shows that creature: run from one of its evaluation
    # seeds for the task's steps it goes as far forward as stored.
    world = tokworld.from_file(out / "best-scene.json", seed=json.loads(best[4])[0])
    start, heading = world.centre(0), world.heading(0)
    world.step(50)
    assert float((world.centre(0) - start) @ heading) == values[0]
    # The controller file is the same controller, read as a scene names it.
    written = json.loads((out / "best-controller.json").read_text())
    assert written["kind"] == controller[1]
    parameters = len(json.loads(best[2]))
    if written["kind"] == "neural":  # 3 units over 94 inputs and 5 previous outputs, then 5 over 3
        assert [len(layer["weights"]) for layer in written["layers"]] == [3, 5]
        assert parameters == 3 * (94 + 5 + 1) + 5 * (3 + 1)
    else:
        assert parameters == 16
    again = dict(CORRIDOR, bodies=list(CORRIDOR["bodies"]))
    again["bodies"][4] = dict(again["bodies"][4], controller=str(out / "best-controller.json"))
    assert tokworld.from_dict(again, seed=1).scene_text() == world_scene(out)


def world_scene(out):
    return tokworld.from_file(out / "best-scene.json", seed=1).scene_text()


@needs_dask
def test_one_worker_two_workers_and_no_dask_give_the_same_database(tmp_path, scene):
    plain, _ = _run(tmp_path, scene, "plain", "--workers", "0")
    one, _ = _run(tmp_path, scene, "one", "--workers", "1")
    two, _ = _run(tmp_path, scene, "two", "--workers", "2")
    assert contents(one) == contents(plain)
    assert contents(two) == contents(plain)


@needs_dask
def test_a_scheduler_and_two_workers_started_here_give_the_same_database(tmp_path, scene):
    plain, _ = _run(tmp_path, scene, "plain", "--workers", "0")
    with scheduler_and_workers(tmp_path) as (address, _):
        remote, _ = _run(tmp_path, scene, "remote", "--scheduler", address)
    assert contents(remote) == contents(plain)
    backend = sqlite3.connect(remote).execute("SELECT backend FROM runs").fetchone()[0]
    assert address in backend


@needs_dask
def test_a_worker_killed_during_a_run_leaves_the_result_as_it_was(tmp_path, scene):
    # Evaluations long enough that each generation keeps both workers busy
    # for a while; one worker (with its nanny) is killed as soon as the
    # first generation is in, while the second is being evaluated.
    options = ["--scene", scene, "--population", "6", "--generations", "3", "--seconds", "30",
               "--eval-seeds", "12", "--seed", "5", "--quiet"]
    plain = tmp_path / "plain.sqlite"
    evolve(*options, "--workers", "0", "--db", plain, "--out", tmp_path / "plain")
    with scheduler_and_workers(tmp_path) as (address, workers):
        db = tmp_path / "remote.sqlite"
        process = subprocess.Popen([sys.executable, "-m", "tokworld.evolve", *map(str, options),
                                    "--scheduler", address, "--db", str(db), "--out", str(tmp_path / "remote")],
                                   start_new_session=True, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + TIMEOUT
            while _generations(db) < 1 and process.poll() is None:
                assert time.monotonic() < deadline
                time.sleep(0.002)
            os.killpg(workers[0].pid, signal.SIGKILL)
            _, stderr = process.communicate(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=10)
        assert process.returncode == 0, stderr
    assert contents(db) == contents(plain)
    # The scheduler saw it go with chunks in hand, and gave them to the other.
    removed = re.search(r"Remove worker .*name: test-worker-0, .*processing: (\d+)",
                        (tmp_path / "dask.log").read_text())
    assert removed and int(removed.group(1)) > 0


def _generations(db):
    try:
        with sqlite3.connect(db, timeout=5) as connection:
            return connection.execute("SELECT COUNT(*) FROM generations").fetchone()[0]
    except sqlite3.OperationalError:  # not created yet
        return 0


def test_a_run_killed_after_its_first_generation_resumes_to_the_same_result(tmp_path, scene):
    # Longer evaluations and more generations, so that the run is still going
    # when it is killed.
    options = ["--scene", scene, "--population", "6", "--generations", "30", "--seconds", "20",
               "--eval-seeds", "2", "--seed", "3", "--quiet", "--workers", "0"]
    whole = tmp_path / "whole.sqlite"
    evolve(*options, "--db", whole, "--out", tmp_path / "whole")

    killed = tmp_path / "killed.sqlite"
    process = subprocess.Popen([sys.executable, "-m", "tokworld.evolve", *map(str, options),
                                "--db", str(killed), "--out", str(tmp_path / "killed")],
                               start_new_session=True, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + TIMEOUT
        while _generations(killed) < 1:
            assert process.poll() is None, "the run ended before it could be killed"
            assert time.monotonic() < deadline
            time.sleep(0.002)
        os.killpg(process.pid, signal.SIGKILL)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=10)
    left = _generations(killed)
    assert 1 <= left < 30
    assert sqlite3.connect(killed).execute("SELECT status FROM runs").fetchone()[0] == "running"

    done = evolve("--db", killed, "--resume", "--quiet", "--workers", "0", "--out", tmp_path / "killed")
    assert f"after generation {left - 1}" in done.stderr
    assert contents(killed) == contents(whole)
    assert ((tmp_path / "killed" / "best-controller.json").read_text()
            == (tmp_path / "whole" / "best-controller.json").read_text())


@needs_dask
def test_a_run_stopped_in_process_resumes_on_a_cluster_to_the_same_result(tmp_path, scene):
    whole, _ = _run(tmp_path, scene, "whole", "--workers", "0")
    stopped = tmp_path / "stopped.sqlite"
    evolve("--scene", scene, *TINY, "--db", stopped, "--workers", "0", "--stop-after", "1")
    assert _generations(stopped) == 1
    evolve("--db", stopped, "--resume", "--quiet", "--workers", "2", "--out", tmp_path / "stopped")
    assert contents(stopped) == contents(whole)
    # Resuming a finished run changes nothing.
    evolve("--db", stopped, "--resume", "--quiet", "--workers", "0", "--out", tmp_path / "stopped")
    assert contents(stopped) == contents(whole)


def test_a_controller_that_breaks_the_simulation_gets_the_worst_fitness_and_a_note(tmp_path):
    # A stiff pair of balls at rest in the corridor: still, it stays finite;
    # a creature that reaches it makes the run diverge.
    scene = dict(CORRIDOR, bodies=CORRIDOR["bodies"][:5] + [
        {"type": "compound", "members": [{"radius": 0.1, "x": 2.2, "y": 2}, {"radius": 0.1, "x": 2.2, "y": 2.5}],
         "springs": [{"a": 0, "b": 1, "restLength": 0.5, "stiffness": 1000000}]}])
    path = write_scene(tmp_path, scene, "stiff.json")
    task = make_task(str(path), seconds=4)
    full = [0.0] * task["size"]
    full[4] = 1.0  # thrust offset 1.5: full thrust, into the pair
    result = evaluate(task, full, [5, 6])
    assert result["fitness"] == -math.inf and result["values"] == [None, None]
    assert "seed 5: step " in result["note"] and "diverged" in result["note"]
    still = [0.0] * task["size"]
    still[4] = -1.0  # no thrust
    result = evaluate(task, still, [5])
    assert result["fitness"] == pytest.approx(0.0, abs=1e-9) and result["note"] is None

    # In a run some individuals reach it and some do not; it goes on to the end.
    db = tmp_path / "stiff.sqlite"
    done = evolve("--scene", path, "--population", "8", "--generations", "2", "--seconds", "4",
                  "--eval-seeds", "1", "--sigma", "1", "--quiet", "--workers", "0", "--db", db,
                  "--out", tmp_path / "out")
    rows = sqlite3.connect(db).execute("SELECT fitness, note FROM individuals").fetchall()
    failed = [r for r in rows if r[1]]
    assert failed and len(failed) < len(rows)
    assert all(f == -math.inf and "diverged" in n for f, n in failed)
    assert all(math.isfinite(f) for f, n in rows if not n)
    assert "worst fitness" in done.stderr
    assert (tmp_path / "out" / "fitness.png").exists()


@pytest.mark.parametrize("args, message", [
    (["--population", "1"], "--population: got 1; CMA-ES needs a population of at least 2"),
    (["--sigma", "0"], "--sigma: got 0; expected a positive number"),
    (["--sigma", "nan"], "--sigma: got nan; expected a positive number"),
    (["--seed", "0"], "--seed: got 0; expected a whole number from 1 up"),
    (["--seed", "4294967296"], "--seed: got 4294967296; expected a seed from 1 to 4294967295"),
    (["--generations", "two"], "--generations: got 'two'; expected a whole number"),
    (["--controller", "random"], "--controller: invalid choice: 'random'"),
    (["--measure", "speed"], "--measure: got 'speed'; expected one of forward, distance"),
    (["--creature", "2"], "creature 2: the scene file has 2 creature(s) of its own"),
    (["--hidden", "4"], "--hidden, --recurrent and --clock-frequency are for --controller neural"),
    (["--scheduler", "tcp://127.0.0.1:1", "--workers", "2"], "--workers is for the local cluster"),
    (["--run", "1"], "--run names the run to --resume"),
    (["--resume"], "holds no evolution run"),
    (["--scene", "/nonexistent/scene.json"], "/nonexistent/scene.json: cannot read"),
    ([], "--scene FILE is needed for a new run"),
])
def test_bad_options_are_refused_with_a_message_and_status_2(tmp_path, scene, capsys, args, message):
    argv = ["--db", str(tmp_path / "x.sqlite"), "--quiet", "--workers", "0", *args]
    if args and not {"--scene", "--resume", "--run"} & set(args):
        argv += ["--scene", str(scene)]
    with pytest.raises(SystemExit) as exit:
        cli.main(argv)
    assert exit.value.code == 2
    assert message in capsys.readouterr().err


def test_a_bad_scene_and_a_resume_with_other_options_are_refused(tmp_path, scene, capsys):
    bad = write_scene(tmp_path, {"bodies": [{"type": "creature", "x": 1, "y": 2, "sensors": {"count": 99}}]},
                      "bad.json")
    with pytest.raises(SystemExit) as exit:
        cli.main(["--scene", str(bad), "--db", str(tmp_path / "x.sqlite"), "--workers", "0"])
    assert exit.value.code == 2
    assert "bad.json: /bodies/0/sensors/count: got 99" in capsys.readouterr().err

    db = tmp_path / "stopped.sqlite"
    evolve("--scene", scene, *TINY, "--db", db, "--workers", "0", "--stop-after", "1")
    before = contents(db)
    for args, message in [(["--sigma", "0.3"], "--sigma 0.3 differs from the run's 0.5"),
                          (["--generations", "1"], "--generations 1 is fewer than the run's 2")]:
        with pytest.raises(SystemExit) as exit:
            cli.main(["--db", str(db), "--resume", "--workers", "0", "--quiet", *args])
        assert exit.value.code == 2
        assert message in capsys.readouterr().err
    assert contents(db) == before
