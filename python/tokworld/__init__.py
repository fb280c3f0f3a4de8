"""Tok World from Python: 2D rigid bodies and spring-ring creatures.

A world is stepped by the same C++ core as the desktop program and
``tokworld-headless``; the same scene, seed and steps give the same trace,
picture and measures byte for byte. State comes out as NumPy arrays::

    import tokworld
    world = tokworld.demo(seed=42)
    world.step(500)
    print(world.positions[:4], world.time)

:class:`tokworld.CreatureEnv` wraps one creature with an external controller
as a reinforcement-learning environment (``reset`` / ``step``).
"""

import json as _json
import operator as _operator
import os as _os

from ._core import SimulationError, World

__all__ = ["World", "SimulationError", "demo", "from_file", "from_dict", "CreatureEnv"]

_MAX_SEED = 4294967295


def _whole_number(name, value, least, most, expected):
    """value as an int from least to most (most None: no top), else ValueError
    with `expected` said after the value got."""
    try:
        number = _operator.index(value)
    except TypeError:
        raise ValueError(f"{name}: got {value!r}; expected {expected}") from None
    if number < least or (most is not None and number > most):
        raise ValueError(f"{name}: got {number}; expected {expected}")
    return number


def _seed(seed):
    """The seed as the core takes it: 0 for none (the scene's, else the clock)."""
    if seed is None:
        return 0
    return _whole_number("seed", seed, 0, _MAX_SEED, f"a whole number from 0 to {_MAX_SEED}")


def _every(trace_every):
    if trace_every is None:
        return 0
    return _whole_number("trace_every", trace_every, 0, None, "a whole number from 0 (no trace) up")


def demo(seed=None, trace_every=0, measures=False):
    """The demo world: four walls, two random-walking creatures, six balls and
    a capsule in a 6 x 4 arena.

    seed: 1 to 4294967295 seeds the creatures' controllers (None or 0: the
    clock in seconds, as the headless tool without ``--seed``).
    trace_every: keep a trace of every K-th step and the last (0: none).
    measures: follow what each creature does, for :meth:`World.measures`
    (off by default: like the trace, they cost some of every step).
    """
    return _core_demo(_seed(seed), _every(trace_every), bool(measures))


def from_file(path, seed=None, trace_every=0, measures=False):
    """The world of a scene file (the headless tool's ``--scene``).

    seed None or 0 takes the file's ``"seed"``, else the clock. Raises
    ValueError with the headless tool's message for a bad file. trace_every
    and measures as for :func:`demo`.
    """
    return _core_from_file(_os.fspath(path), _seed(seed), _every(trace_every), bool(measures))


def from_dict(scene, seed=None, trace_every=0, measures=False, name="scene"):
    """The world of a scene given as a dict in the scene file's format.

    Controller files named by relative paths are looked for relative to the
    folder of ``name`` (the working folder by default); ``name`` also starts
    every error message. Raises ValueError for a bad scene. trace_every and
    measures as for :func:`demo`.
    """
    if not isinstance(scene, dict):
        raise ValueError(f"{name}: got {type(scene).__name__}; expected a dict in the scene format")
    return _core_from_text(_to_json(scene, name), name, _seed(seed), _every(trace_every),
                           bool(measures))


def _to_json(value, name):
    try:
        return _json.dumps(value, allow_nan=False)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name}: {error}") from None


def _add_body(self, body):
    """Adds a body, or a list of bodies, in the scene file's vocabulary
    (``{"type": "ball", "radius": 0.1, "x": 1, "y": 2}``; also capsule,
    border, creature and compound) after the world's bodies. A creature may be
    added only before the first step. Raises ValueError for a bad body,
    adding nothing."""
    bodies = body if isinstance(body, (list, tuple)) else [body]
    self._add_bodies(_to_json({"bodies": list(bodies)}, "body"))


def _measures(self):
    """The measures (:meth:`measures_json`) as a dict."""
    return _json.loads(self.measures_json())


def _mouse_method(action, doc):
    def method(self, x, y):
        self.mouse(action, x, y)
    method.__name__ = method.__qualname__ = {
        "down": "mouse_down", "move": "mouse_move", "up": "mouse_up",
        "rightDown": "right_down", "rightUp": "right_up"}[action]
    method.__doc__ = doc
    return method


def _repr(self):
    return (f"<tokworld.World: {self.body_count} bodies, {self.creature_count} creatures, "
            f"step {self.steps}, seed {self.seed}>")


World.__repr__ = _repr
World.add_body = _add_body
World.measures = _measures
World.mouse_down = _mouse_method("down", "Left button down at (x, y): grabs the body there.")
World.mouse_move = _mouse_method("move", "The cursor moves to (x, y); a held body is pulled towards it.")
World.mouse_up = _mouse_method("up", "Left button up at (x, y): lets the held body go.")
World.right_down = _mouse_method("rightDown", "Right button down at (x, y): only moves the cursor.")
World.right_up = _mouse_method("rightUp", "Right button up at (x, y).")

from ._core import _demo as _core_demo, _from_file as _core_from_file, _from_text as _core_from_text  # noqa: E402
from .env import CreatureEnv  # noqa: E402

try:  # register with gymnasium where it happens to be installed; never needed
    import gymnasium as _gymnasium
except ImportError:
    _gymnasium = None
if _gymnasium is not None:
    _gymnasium.register(id="tokworld/Creature-v0", entry_point="tokworld.env:CreatureEnv")
