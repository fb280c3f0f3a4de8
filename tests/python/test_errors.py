"""Bad scenes and bad arguments raise exceptions with the headless tool's
messages; nothing brings the interpreter down."""

import _thread
import json
import threading

import pytest

import tokworld

BAD_SCENES = [
    '{"bodies": [{"type": "ball", "radius": -0.1, "x": 1, "y": 1}]}',
    '{"bodies": [\n {"type": "ball" "radius": 1}]}',
    '{"bodies": [{"type": "ball", "radius": 0.1, "x": 1, "y": 1, "colour": 3}]}',
    '{"bodies": [{"type": "creature", "x": 1, "y": 1, "controller": "missing.json"}]}',
    '{"bodies": [{"type": "creature", "x": 1, "y": 1, "controller": {"version": 2, "kind": "random"}}]}',
    '{"demo": true, "mouse": [{"beforeStep": 0, "action": "down", "x": 1, "y": 1}]}',
    '[]',
]


@pytest.mark.parametrize("text", BAD_SCENES)
def test_bad_scene_files_raise_the_headless_tools_message(run_headless, tmp_path, text):
    path = tmp_path / "bad.json"
    path.write_text(text)
    status, stderr, _ = run_headless(10, "--scene", path)
    assert status == 2
    with pytest.raises(ValueError) as error:
        tokworld.from_file(path, seed=1)
    assert str(error.value) == stderr.strip()
    try:
        scene = json.loads(text)
    except json.JSONDecodeError:
        return
    if isinstance(scene, dict):  # the same scene as a dict, named as the file
        with pytest.raises(ValueError) as error:
            tokworld.from_dict(scene, seed=1, name=str(path))
        assert str(error.value) == stderr.strip()
    else:
        with pytest.raises(ValueError, match="expected a dict"):
            tokworld.from_dict(scene)


def test_a_missing_scene_file_raises_the_headless_tools_message(run_headless, tmp_path):
    path = tmp_path / "nowhere.json"
    _, stderr, _ = run_headless(10, "--scene", path)
    with pytest.raises(ValueError) as error:
        tokworld.from_file(path)
    assert str(error.value) == stderr.strip()


@pytest.mark.parametrize("call,error,message", [
    (lambda: tokworld.demo(seed=-1), ValueError, "seed: got -1"),
    (lambda: tokworld.demo(seed=2 ** 32), ValueError, "seed: got 4294967296"),
    (lambda: tokworld.demo(seed="7"), ValueError, "seed"),
    (lambda: tokworld.demo(seed=1.5), ValueError, "seed"),
    (lambda: tokworld.demo(trace_every=-2), ValueError, "trace_every"),
    (lambda: tokworld.from_dict({"bodies": [{"type": "ball", "radius": float("nan")}]}),
     ValueError, "scene"),
    (lambda: tokworld.from_dict({"demo": True, "bodies": object()}), ValueError, "scene"),
    (lambda: setattr(tokworld.demo(seed=1), "solver", "quick"), ValueError,
     'solver: got "quick"; expected fast, islands or literal'),
    (lambda: tokworld.demo(seed=1).mouse("click", 1, 1), ValueError, "mouse action"),
    (lambda: tokworld.demo(seed=1).mouse_down(float("inf"), 1), ValueError, "mouse position"),
    (lambda: tokworld.demo(seed=1).svg("contacts,colours"), ValueError, "debug_views"),
    (lambda: tokworld.demo(seed=1).touch(33), IndexError, "body: got 33; expected an index from 0 to 32"),
    (lambda: tokworld.demo(seed=1).inputs(-1), IndexError, "creature: got -1"),
    (lambda: tokworld.demo(seed=1).step(-1), TypeError, ""),
    (lambda: tokworld.demo(seed=1).measures(), ValueError, "build it with measures=True"),
])
def test_bad_arguments_raise(call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        call()


def test_a_diverging_run_raises_the_headless_tools_message(run_headless, tmp_path):
    scene = {"bodies": [{"type": "compound",
                         "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.1, "x": 2, "y": 1}],
                         "springs": [{"a": 0, "b": 1, "restLength": 0.1, "stiffness": 1000000}]}]}
    path = tmp_path / "stiff.json"
    path.write_text(json.dumps(scene))
    status, stderr, _ = run_headless(100, "--seed", 1, "--scene", path)
    assert status == 1
    world = tokworld.from_dict(scene, seed=1)
    with pytest.raises(tokworld.SimulationError) as error:
        world.step(100)
    assert isinstance(error.value, RuntimeError)
    assert str(error.value) + " and nothing was written" == stderr.strip()
    steps = world.steps
    with pytest.raises(tokworld.SimulationError):
        world.step()
    assert world.steps == steps


def test_ctrl_c_ends_a_long_step_call_between_two_steps():
    world = tokworld.demo(seed=1, trace_every=1000)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            world.step(10 ** 12)
    finally:
        timer.cancel()
    # Whole steps were taken; the world goes on from where it stopped.
    steps = world.steps
    assert 0 < steps < 10 ** 12
    world.step(7)
    assert world.steps == steps + 7
    assert repr(world) == f"<tokworld.World: 33 bodies, 2 creatures, step {steps + 7}, seed 1>"
