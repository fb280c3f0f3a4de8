"""What is evolved and how one controller is scored: the task (a scene, the
creature whose controller is replaced, the measure to maximise, the length of
an evaluation), the encodings of a parameter vector as a controller, and the
evaluation itself, which runs on a worker.

Everything a worker needs travels as plain data (dicts, lists, floats), so an
evaluation gives the same number on any worker, in any process, in any order.
"""

import copy
import json
import math
import os
import time

import tokworld

# Measures of the run that a task may maximise: "forward" (the displacement of
# the creature's centre along the heading it starts with) and the scalar
# members of a creature's measures. A leading "-" minimises instead.
MEASURES = ("forward", "distance", "pathLength", "meanSpeed", "headingChange",
            "wallContactTime", "work")

# The fitness of an evaluation that failed: below every number.
WORST = float("-inf")

OUTPUTS = 5
# The oscillator encoding evolves the first four outputs (mouth, thrust, roll
# counter-clockwise, roll clockwise); the fifth is unused by the creature.
EVOLVED_OUTPUTS = 4
# Bounds the controller file accepts for weights, offsets and frequencies.
LIMIT = 1_000_000.0


class TaskError(ValueError):
    """A task that cannot be built: a bad scene, creature or measure."""


def _clip(value, low=-LIMIT, high=LIMIT):
    return float(min(max(value, low), high))


class OscillatorEncoding:
    """Four numbers per evolved output, so that a vector of zeros is every
    output held at 0.5: offset = 0.5 + x0, amplitude = x1, frequency = |x2|
    hertz, phase = pi * x3. The unused fifth output stays 0."""

    kind = "oscillator"

    def __init__(self):
        self.size = 4 * EVOLVED_OUTPUTS

    def settings(self):
        return {"kind": self.kind}

    def controller(self, x):
        outputs = []
        for i in range(EVOLVED_OUTPUTS):
            offset, amplitude, frequency, phase = x[4 * i: 4 * i + 4]
            outputs.append({"offset": _clip(0.5 + offset), "amplitude": _clip(amplitude),
                            "frequency": _clip(abs(frequency), 0.0),
                            "phase": _clip(math.pi * phase)})
        outputs.append({"offset": 0.0, "amplitude": 0.0, "frequency": 0.0, "phase": 0.0})
        return {"version": 1, "kind": "oscillator", "clockFrequency": 0.0, "outputs": outputs}


class NeuralEncoding:
    """The weights and biases of a network with one hidden layer of tanh
    units, row by row (hidden layer, then the output layer), each row's
    weights followed by its bias. A vector of zeros gives outputs of 0.5."""

    kind = "neural"

    def __init__(self, inputs, hidden, recurrent=False, clock_frequency=1.0):
        self.inputs, self.hidden = int(inputs), int(hidden)
        self.recurrent, self.clock_frequency = bool(recurrent), float(clock_frequency)
        self.first = self.inputs + (OUTPUTS if self.recurrent else 0)
        self.size = self.hidden * (self.first + 1) + OUTPUTS * (self.hidden + 1)

    def settings(self):
        return {"kind": self.kind, "inputs": self.inputs, "hidden": self.hidden,
                "recurrent": self.recurrent, "clockFrequency": self.clock_frequency}

    def controller(self, x):
        x = [_clip(v) for v in x]
        layers, at = [], 0
        for units, width in ((self.hidden, self.first), (OUTPUTS, self.hidden)):
            weights, biases = [], []
            for _ in range(units):
                weights.append(x[at: at + width])
                biases.append(x[at + width])
                at += width + 1
            layers.append({"weights": weights, "biases": biases})
        return {"version": 1, "kind": "neural", "recurrent": self.recurrent,
                "clockFrequency": self.clock_frequency, "layers": layers}


def encoding_from_settings(settings):
    if settings["kind"] == "oscillator":
        return OscillatorEncoding()
    return NeuralEncoding(settings["inputs"], settings["hidden"], settings["recurrent"], settings["clockFrequency"])


def load_scene(path):
    """The scene file as a dict; TaskError with the file's name if it is not one."""
    try:
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
    except OSError as error:
        raise TaskError(f"{path}: cannot read: {error.strerror}") from None
    except ValueError as error:
        raise TaskError(f"{path}: {error}") from None
    if not isinstance(scene, dict):
        raise TaskError(f"{path}: expected a JSON object (a scene file)")
    return scene


def creature_slots(scene):
    """Indices into scene["bodies"] of the creatures, in creature order. A
    scene from the demo has the demo's two creatures first, which are not in
    the file and so cannot be evolved."""
    bodies = scene.get("bodies", [])
    if not isinstance(bodies, list):
        return []
    return [i for i, body in enumerate(bodies) if isinstance(body, dict) and body.get("type") == "creature"]


def make_task(scene_path, controller="oscillator", creature=0, measure="forward", seconds=30.0,
              hidden=8, recurrent=False, clock_frequency=1.0):
    """The task as plain data. The scene is read and checked here, by building
    it once with the creature's controller replaced by an external one (which
    also tells the neural encoding the length of the creature's inputs)."""
    scene = load_scene(scene_path)
    name = os.path.abspath(scene_path)
    if scene.get("demo"):
        offset = 2  # the demo's own creatures come first
    else:
        offset = 0
    slots = creature_slots(scene)
    if not 0 <= creature - offset < len(slots):
        raise TaskError(f"{scene_path}: creature {creature}: the scene file has "
                        f"{len(slots)} creature(s) of its own to evolve"
                        + (" (numbered from 2, after the demo's two)" if offset else ""))
    name_measure = measure[1:] if measure.startswith("-") else measure
    if name_measure not in MEASURES:
        raise TaskError(f"--measure: got {measure!r}; expected one of {', '.join(MEASURES)}, "
                        "or one of them after '-' to minimise it")
    probe = copy.deepcopy(scene)
    probe["bodies"][slots[creature - offset]]["controller"] = {"version": 1, "kind": "external"}
    try:
        world = tokworld.from_dict(probe, seed=1, name=name)
    except ValueError as error:
        raise TaskError(str(error)) from None
    steps = int(round(seconds / world.dt))
    if steps < 1:
        raise TaskError(f"--seconds: got {seconds}; expected at least one step ({world.dt} s)")
    if controller == "oscillator":
        encoding = OscillatorEncoding()
    else:
        encoding = NeuralEncoding(len(world.sense(creature)), hidden, recurrent, clock_frequency)
    return {"scene": scene, "name": name, "slot": slots[creature - offset], "creature": creature,
            "measure": measure, "steps": steps, "encoding": encoding.settings(), "size": encoding.size}


def scene_with(task, controller):
    """The task's scene with the creature driven by the controller (a dict)."""
    scene = copy.deepcopy(task["scene"])
    scene["bodies"][task["slot"]]["controller"] = controller
    return scene


def _score(task, scene, seed):
    """One evaluation: the measure after the task's steps from this seed."""
    measure = task["measure"]
    sign, key = (-1.0, measure[1:]) if measure.startswith("-") else (1.0, measure)
    world = tokworld.from_dict(scene, seed=seed, measures=key != "forward", name=task["name"])
    i = task["creature"]
    start, heading = world.centre(i), world.heading(i)
    world.step(task["steps"])
    if key == "forward":
        value = float((world.centre(i) - start) @ heading)
    else:
        value = float(world.measures()["creatures"][i][key])
    return sign * value


def evaluate(task, parameters, seeds):
    """Scores one parameter vector on each seed. Returns a dict: fitness (the
    mean over the seeds, WORST when any evaluation failed or gave a number
    that is not finite), values (one per seed, None where it failed), note
    (what failed, else None) and seconds (wall time, not part of the result)."""
    began = time.perf_counter()
    encoding = encoding_from_settings(task["encoding"])
    scene = scene_with(task, encoding.controller(parameters))
    values, notes = [], []
    for seed in seeds:
        try:
            value = _score(task, scene, seed)
        except (tokworld.SimulationError, ValueError) as error:
            value = None
            notes.append(f"seed {seed}: {error}")
        else:
            if not math.isfinite(value):
                notes.append(f"seed {seed}: the measure is {value}")
                value = None
        values.append(value)
    failed = any(v is None for v in values)
    fitness = WORST if failed else math.fsum(values) / len(values)
    return {"fitness": fitness, "values": values, "note": "; ".join(notes) or None,
            "seconds": time.perf_counter() - began}


def evaluate_chunk(task, items):
    """evaluate() for each (parameters, seeds) of items, in order: one Dask
    task carries several evaluations, so that short ones are not dwarfed by
    the cost of scheduling each."""
    return [evaluate(task, parameters, seeds) for parameters, seeds in items]
