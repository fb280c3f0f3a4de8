"""tokworld-sweep: one row per grid point and seed, the parameters applied,
the same rows from any back end, failures noted, bad options refused."""

import json
import sqlite3

import pytest

from tokworld.evolve import sweep as sweep_cli
from tokworld.evolve.store import contents

from evolve_helpers import CORRIDOR, needs_dask, sweep, write_scene

THRUST = "/bodies/4/controller/outputs/1/offset"


@pytest.fixture
def scene(tmp_path):
    gait = {"version": 1, "kind": "oscillator", "outputs": [
        {"offset": 0.5, "amplitude": 0.5, "frequency": 1.0}, {"offset": 1.0},
        {"offset": 0.0}, {"offset": 0.0}, {"offset": 0.0}]}
    bodies = [dict(b) for b in CORRIDOR["bodies"]]
    bodies[4]["controller"] = gait
    # The stiff pair of balls diverges when the creature reaches it, at full
    # thrust only.
    bodies.append({"type": "compound", "members": [{"radius": 0.1, "x": 3.0, "y": 2},
                                                   {"radius": 0.1, "x": 3.0, "y": 2.5}],
                   "springs": [{"a": 0, "b": 1, "restLength": 0.5, "stiffness": 1000000}]})
    return write_scene(tmp_path, dict(CORRIDOR, bodies=bodies))


ARGS = ["--param", f"{THRUST}=0,0.5,1", "--param", "/bodies/5/x=6:8:2", "--seeds", "1-2,9",
        "--seconds", "5", "--quiet"]


def _rows(db):
    return sqlite3.connect(db).execute(
        "SELECT idx, seed, parameters, measures, distance, forward, note FROM sweep_rows ORDER BY idx").fetchall()


def test_every_grid_point_and_seed_gets_a_row_with_its_parameters_applied(tmp_path, scene):
    db = tmp_path / "plain.sqlite"
    sweep("--scene", scene, *ARGS, "--workers", "0", "--db", db)
    rows = _rows(db)
    assert len(rows) == 3 * 2 * 3
    assert [r[1] for r in rows[:6]] == [1, 2, 9, 1, 2, 9]
    for idx, seed, parameters, measures, distance, forward, note in rows:
        parameters = json.loads(parameters)
        thrust, walker = parameters[THRUST], parameters["/bodies/5/x"]
        assert walker in (6.0, 8.0)
        if note:  # full thrust into the stiff pair
            assert thrust == 1 and "diverged" in note and measures is None
            continue
        creature = json.loads(measures)["creatures"][0]
        assert json.loads(measures)["seed"] == seed
        assert creature["meanOutputs"][1] == pytest.approx(thrust)
        assert creature["distance"] == distance
        assert (forward > 1) == (thrust > 0)
    assert any(r[6] for r in rows) and not all(r[6] for r in rows)


@needs_dask
def test_two_workers_give_the_rows_of_the_plain_loop_and_resume_fills_the_gaps(tmp_path, scene):
    plain, two = tmp_path / "plain.sqlite", tmp_path / "two.sqlite"
    sweep("--scene", scene, *ARGS, "--workers", "0", "--db", plain)
    sweep("--scene", scene, *ARGS, "--workers", "2", "--db", two, "--batch", "5")
    assert contents(two) == contents(plain)
    with sqlite3.connect(two) as connection:
        connection.execute("DELETE FROM sweep_rows WHERE idx >= 7")
        connection.execute("UPDATE runs SET status = 'running'")
    sweep("--scene", scene, *ARGS, "--workers", "2", "--db", two, "--resume")
    assert contents(two) == contents(plain)


@pytest.mark.parametrize("args, message", [
    (["--param", "/bodies/4/x"], "expected /JSON/POINTER=V1,V2,..."),
    (["--param", "bodies/4/x=1"], "expected /JSON/POINTER=V1,V2,..."),
    (["--param", "/bodies/4/x=1:2:0"], "a COUNT from 1 up"),
    (["--param", "/bodies/9/x=1"], "/bodies/9 is not an element of the scene's array of 7"),
    (["--param", "/bodies/4/sensors/count=4,99"], "/bodies/4/sensors/count: got 99"),
    (["--param", "/bodies/4/x=1", "--param", "/bodies/4/x=2"], "the same pointer is given twice"),
    (["--seeds", "5-1"], "--seeds: got '5-1'; expected seeds from 1 to 4294967295, low to high"),
    (["--seconds", "-1"], "--seconds: got -1; expected a positive number"),
    (["--resume"], "holds no sweep"),
])
def test_bad_options_are_refused_with_a_message_and_status_2(tmp_path, scene, capsys, args, message):
    with pytest.raises(SystemExit) as exit:
        sweep_cli.main(["--scene", str(scene), "--db", str(tmp_path / "x.sqlite"), "--workers", "0",
                        "--quiet", *args])
    assert exit.value.code == 2
    assert message in capsys.readouterr().err
