"""Driving a world from Python: an external controller's outputs, the mouse,
bodies added from the scene vocabulary."""

import json

import numpy as np
import pytest

import tokworld

ARENA = [
    {"type": "border", "x": 0, "y": 2, "nx": 1, "ny": 0},
    {"type": "border", "x": 6, "y": 2, "nx": -1, "ny": 0},
    {"type": "border", "x": 3, "y": 0, "nx": 0, "ny": 1},
    {"type": "border", "x": 3, "y": 4, "nx": 0, "ny": -1},
]
EXTERNAL = {"type": "creature", "x": 1.5, "y": 2.0,
            "controller": {"version": 1, "kind": "external"}}


def external_world():
    return tokworld.from_dict({"bodies": ARENA + [EXTERNAL]}, seed=1, measures=True)


def test_external_outputs_are_kept_and_drive_the_creature():
    still, pushed = external_world(), external_world()
    assert pushed.controller_kind(0) == "external"
    np.testing.assert_array_equal(pushed.outputs(0), np.zeros(5, np.float32))
    # Full thrust, mouth closed, no roll; values outside [0, 1] are clamped.
    pushed.set_outputs(0, [0.0, 1.5, 0.0, -2.0, 0.0])
    heading = pushed.heading(0)
    start = pushed.centre(0)
    for _ in range(4):
        pushed.step(25)
        still.step(25)
        np.testing.assert_array_equal(pushed.outputs(0), [0.0, 1.0, 0.0, 0.0, 0.0])
    moved = pushed.centre(0) - start
    assert np.dot(moved, heading) > 0.5, "thrust carries it along its heading"
    assert np.hypot(*(still.centre(0) - start)) < 0.05, "no outputs, no motion"
    # The inputs were filled for the caller: heading first after the (absent) touches.
    np.testing.assert_allclose(pushed.inputs(0)[0:2], pushed.heading(0), atol=1e-2)
    # Setting new outputs takes effect from the next step on.
    pushed.set_outputs(0, np.zeros(5))
    pushed.step(200)
    assert pushed.measures()["creatures"][0]["meanOutputs"][1] < 1.0


@pytest.mark.parametrize("values,message", [
    ([0.5] * 4, "5"),
    ([0.5] * 6, "5"),
    ([0.5, float("nan"), 0.5, 0.5, 0.5], "number"),
    ([[0.5] * 5], "flat"),
])
def test_bad_outputs_are_refused_and_change_nothing(values, message):
    world = external_world()
    world.set_outputs(0, [0.25] * 5)
    with pytest.raises(ValueError, match=message):
        world.set_outputs(0, values)
    np.testing.assert_array_equal(world.outputs(0), [0.25] * 5)


def test_outputs_of_a_random_controller_cannot_be_set():
    world = tokworld.demo(seed=1)
    with pytest.raises(ValueError, match="not external"):
        world.set_outputs(1, [0.5] * 5)
    with pytest.raises(IndexError, match="creature: got 2"):
        world.outputs(2)


def test_mouse_operations_give_the_scripted_sessions_trace(scenes):
    """drag-ball.json's mouse events applied through the API before the same
    steps give the trace the file gives with its events applied by the world."""
    scene = json.loads((scenes / "drag-ball.json").read_text())
    events = scene.pop("mouse")
    scripted = tokworld.from_file(scenes / "drag-ball.json", seed=1, trace_every=1)
    scripted.step(299)
    assert scripted.pending_mouse_events == 1
    scripted.step(101)
    assert scripted.pending_mouse_events == 0
    by_hand = tokworld.from_dict(scene, seed=1, trace_every=1)
    methods = {"down": by_hand.mouse_down, "move": by_hand.mouse_move, "up": by_hand.mouse_up,
               "rightDown": by_hand.right_down, "rightUp": by_hand.right_up}
    for event in events:
        by_hand.step(event["beforeStep"] - 1 - by_hand.steps)
        methods[event["action"]](event["x"], event["y"])
    by_hand.step(400 - by_hand.steps)
    assert by_hand.trace() == scripted.trace()
    # The right button only moves the cursor: nothing is grabbed or pulled.
    world = tokworld.from_dict(scene, seed=1)
    world.right_down(1.0, 1.0)
    world.mouse("move", 3.0, 2.0)
    world.right_up(3.0, 2.0)
    world.step(50)
    np.testing.assert_array_equal(world.positions[4], [1.0, 1.0])


def test_bodies_added_from_the_scene_vocabulary():
    world = tokworld.from_dict({"bodies": ARENA}, seed=3, trace_every=1)
    world.add_body({"type": "ball", "radius": 0.2, "x": 1.0, "y": 3.0})
    world.add_body([{"type": "capsule", "halfLength": 0.3, "radius": 0.1, "x": 3, "y": 2, "angle": 0.5},
                    dict(EXTERNAL)])
    assert world.body_count == 4 + 1 + 1 + 11 and world.creature_count == 1
    assert world.body_kinds[4:6] == ["ball", "capsule"]
    # The same world as a scene file with those bodies.
    whole = tokworld.from_dict(json.loads(world.scene_text()), seed=3, trace_every=1)
    world.step(100)
    whole.step(100)
    assert world.trace() == whole.trace()
    # A ball may come later; a creature no longer, and a bad body adds nothing.
    world.add_body({"type": "ball", "radius": 0.1, "x": 5.0, "y": 1.0})
    assert world.body_count == 18
    with pytest.raises(ValueError, match="only before the first step"):
        world.add_body(dict(EXTERNAL))
    with pytest.raises(ValueError, match=r"^body: /bodies/1/radius: got 0; expected"):
        world.add_body([{"type": "ball", "radius": 0.1, "x": 1, "y": 1},
                        {"type": "ball", "radius": 0, "x": 1, "y": 1}])
    assert world.body_count == 18 and world.creature_count == 1
    # The trace's last line, made before the ball came, keeps the bodies it had.
    last = json.loads(world.trace().splitlines()[-1])
    assert last["step"] == 100 and len(last["bodies"]) == 17
    world.step(1)
    assert len(json.loads(world.trace().splitlines()[-1])["bodies"]) == 18
