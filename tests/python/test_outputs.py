"""The world's outputs against the headless tool's for the same scene, seed
and steps, and its state arrays against its own trace."""

import json

import numpy as np
import pytest

import tokworld

# (scene file or None for the demo, seed, steps, every, the pieces step() is
# called with). Off-beat step counts check that the last step is recorded;
# drag-ball has scripted mouse events, sensing-creature touch sensors and an
# oscillator, crowded-demo both.
CASES = [
    (None, 7, 1000, 10, [1000]),
    (None, 3, 1003, 10, [1, 1, 498, 503]),
    ("drag-ball.json", 1, 400, 1, [150, 250]),
    ("sensing-creature.json", 5, 777, 50, [777]),
    ("crowded-demo.json", 2, 640, 7, [99, 1, 540]),
]


def build(scenes, scene, seed, every):
    if scene is None:
        return tokworld.demo(seed=seed, trace_every=every, measures=True)
    return tokworld.from_file(scenes / scene, seed=seed, trace_every=every, measures=True)


@pytest.mark.parametrize("scene,seed,steps,every,pieces", CASES)
def test_trace_picture_and_measures_match_the_headless_tool(run_headless, scenes, scene, seed,
                                                            steps, every, pieces):
    args = [steps, "--seed", seed, "--every", every]
    if scene is not None:
        args += ["--scene", scenes / scene]
    status, stderr, expected = run_headless(*args)
    assert status == 0, stderr
    world = build(scenes, scene, seed, every)
    for n in pieces:
        world.step(n)
    assert world.steps == steps
    assert world.trace() == expected["trace"]
    assert world.svg() == expected["svg"]
    assert world.measures_json() == expected["measures"]


def test_solver_choice_gives_the_headless_tools_trace(run_headless, scenes):
    for solver in ("literal", "islands", "fast"):
        status, stderr, expected = run_headless(300, "--seed", 4, "--solver", solver,
                                                "--scene", scenes / "pile.json")
        assert status == 0, stderr
        world = tokworld.from_file(scenes / "pile.json", seed=4, trace_every=1)
        world.solver = solver
        assert world.solver == solver
        world.step(300)
        assert world.trace() == expected["trace"], solver


def test_threads_give_the_headless_tools_trace_and_are_checked(run_headless, scenes):
    status, stderr, expected = run_headless(300, "--seed", 4, "--threads", 2, "--scene", scenes / "pile.json")
    assert status == 0, stderr
    world = tokworld.from_file(scenes / "pile.json", seed=4, trace_every=1)
    assert world.threads == 1
    world.threads = 3
    assert world.threads == 3
    world.step(300)
    assert world.trace() == expected["trace"]
    for bad in (0, 65, -1):
        with pytest.raises(ValueError, match="threads: got"):
            world.threads = bad
    assert world.threads == 3


def test_state_arrays_are_the_traced_state_and_outputs_the_ones_read():
    world = tokworld.demo(seed=11, trace_every=1)
    n = world.body_count
    world.step(20)
    for _ in range(5):
        before = [world.outputs(i) for i in range(world.creature_count)]
        world.step()
        line = json.loads(world.trace().splitlines()[-1])
        bodies = np.array(line["bodies"])
        assert world.positions.shape == (n, 2) and world.positions.dtype == np.float64
        assert world.velocities.shape == (n, 2)
        assert world.angles.shape == (n,) and world.angular_velocities.shape == (n,)
        np.testing.assert_array_equal(world.positions, bodies[:, 0:2])
        np.testing.assert_array_equal(world.angles, bodies[:, 2])
        np.testing.assert_array_equal(world.velocities, bodies[:, 3:5])
        np.testing.assert_array_equal(world.angular_velocities, bodies[:, 5])
        np.testing.assert_array_equal(world.state, bodies)
        assert world.contact_count == line["contacts"]
        # The outputs set before a step are those its control read (the trace's).
        for i, outputs in enumerate(before):
            np.testing.assert_array_equal(outputs.astype(np.float64), line["controllers"][i])
    assert line["step"] == world.steps == 25
    assert line["time"] == pytest.approx(world.time)
    # Copies: changing one changes nothing in the world.
    world.positions[:] = 0.0
    assert np.any(world.positions != 0.0)


def test_contacts_name_touching_bodies_and_their_forces():
    world = tokworld.from_dict({"bodies": [
        {"type": "border", "x": 0, "y": 0, "nx": 0, "ny": 1},
        {"type": "ball", "radius": 0.2, "x": 1.0, "y": 0.19},
        {"type": "ball", "radius": 0.1, "x": 3.0, "y": 2.0},
    ]}, seed=1)
    world.step()
    contacts = world.contacts()
    assert world.contact_count == len(contacts["forces"]) >= 1
    assert contacts["points"].shape == (world.contact_count, 2)
    assert contacts["bodies"].dtype == np.int64
    # The ball dipping into the floor touches it, and nothing touches the other ball.
    assert set(map(tuple, contacts["bodies"])) == {(1, 0)}
    np.testing.assert_allclose(contacts["normals"], [[0.0, 1.0]] * world.contact_count, atol=1e-12)
    assert np.all(contacts["forces"] > 0.0)
    assert np.all(np.abs(contacts["points"][:, 1]) < 0.02)


def test_inputs_hold_the_touch_readings_and_sense_fills_them_now(scenes):
    world = tokworld.from_file(scenes / "wall-avoider.json", seed=1)
    assert world.controller_kind(0) == "neural"
    ring = [i for i, kind in enumerate(world.body_kinds) if kind == "ball"][:11]
    touched = False
    for _ in range(100):
        world.step(15)
        readings = world.touch_readings()
        assert len(readings) == world.body_count
        inputs = world.inputs(0)
        assert inputs.dtype == np.float32 and inputs.shape == (11 * 4 + 50,)
        ring_readings = np.concatenate([readings[i] for i in ring])
        assert np.all((ring_readings >= 0.0) & (ring_readings <= 1.0))
        # Touch readings come first in the input vector, in ring order; the
        # inputs were read during the step, from the readings it solved.
        np.testing.assert_array_equal(inputs[:44], ring_readings.astype(np.float32))
        np.testing.assert_array_equal(world.touch(ring[3]), readings[ring[3]])
        touched |= bool(np.any(ring_readings > 0.0))
    assert touched, "in 30 s the creature meets a wall"
    heading = world.heading(0)
    assert np.hypot(*heading) == pytest.approx(1.0)
    np.testing.assert_allclose(world.sense(0)[44:46], heading, atol=1e-6)


def test_rgb_is_the_svg_pictures_size_and_shows_the_bodies():
    world = tokworld.demo(seed=1)
    picture = world.rgb()
    assert picture.shape == (400, 600, 3) and picture.dtype == np.uint8
    # White background, the creatures' grey balls filled in.
    assert np.all(picture[0, 0] == 255)
    assert np.sum(np.all(picture == [112, 128, 144], axis=2)) > 500
