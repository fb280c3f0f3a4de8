"""A reinforcement-learning style environment around one Tok World creature.

The conventions are those that reinforcement-learning libraries share
(``reset`` returns ``(observation, info)``, ``step`` returns ``(observation,
reward, terminated, truncated, info)``, spaces with ``shape``, ``low`` and
``high``), without needing any of them: where ``gymnasium`` is installed the
spaces are its ``Box`` and the class is a ``gymnasium.Env``.
"""

import os

import numpy as np

try:
    import gymnasium as _gymnasium
except ImportError:
    _gymnasium = None

from ._core import World

ACTION_SIZE = 5

# The walled 6 x 4 arena with the creature to drive (touch sensors on every
# ball, an external controller) at the left, three loose balls and a random
# walker at the right, whose draws make episodes of different seeds differ.
DEFAULT_SCENE = {
    "bodies": [
        {"type": "border", "x": 0, "y": 2, "nx": 1, "ny": 0},
        {"type": "border", "x": 6, "y": 2, "nx": -1, "ny": 0},
        {"type": "border", "x": 3, "y": 0, "nx": 0, "ny": 1},
        {"type": "border", "x": 3, "y": 4, "nx": 0, "ny": -1},
        {"type": "creature", "x": 1.0, "y": 2.0,
         "sensors": {"count": 4, "phase": 0.0, "fullScale": 0.5},
         "controller": {"version": 1, "kind": "external"}},
        {"type": "ball", "radius": 0.2, "x": 3.0, "y": 1.0},
        {"type": "ball", "radius": 0.15, "x": 3.0, "y": 3.0},
        {"type": "ball", "radius": 0.1, "x": 2.5, "y": 2.0},
        {"type": "creature", "x": 4.8, "y": 2.0},
    ]
}


class Box:
    """A box of real vectors: ``shape``, ``low``, ``high`` (NumPy arrays) and
    ``dtype``, as reinforcement-learning libraries describe spaces."""

    def __init__(self, low, high, dtype=np.float32):
        self.low = np.asarray(low, dtype=dtype)
        self.high = np.asarray(high, dtype=dtype)
        self.shape = self.low.shape
        self.dtype = np.dtype(dtype)
        self._rng = np.random.default_rng()

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)

    def sample(self):
        """A uniform draw where both bounds are finite, else a normal one."""
        low = np.where(np.isfinite(self.low), self.low, -1.0)
        high = np.where(np.isfinite(self.high), self.high, 1.0)
        return self._rng.uniform(low, high).astype(self.dtype)

    def contains(self, x):
        x = np.asarray(x)
        return x.shape == self.shape and bool(np.all(x >= self.low) and np.all(x <= self.high))

    def __repr__(self):
        return f"Box({self.low.min()}, {self.high.max()}, {self.shape}, {self.dtype})"


def _box(low, high):
    if _gymnasium is not None:
        return _gymnasium.spaces.Box(low=low, high=high, dtype=np.float32)
    return Box(low, high)


def forward_displacement(env, info):
    """The default reward: how far the creature's centre moved along the
    heading it had before the step (world units)."""
    return float(np.dot(info["centre"] - info["previous_centre"], info["previous_heading"]))


_Base = _gymnasium.Env if _gymnasium is not None else object


class CreatureEnv(_Base):
    """One creature of a Tok World scene, driven from outside.

    scene: None for :data:`DEFAULT_SCENE`, a scene file's path or a dict in
    the scene format; the creature numbered ``creature`` must have an
    external controller. seed: the default seed of :meth:`reset`.
    episode_steps: world steps per episode (``truncated`` after them).
    frame_skip: world steps per action. reward: None for
    :func:`forward_displacement`, or a callable ``reward(env, info)``
    returning a float, called after every action with the info that
    :meth:`step` returns. render_mode: ``"svg"`` (a string) or
    ``"rgb_array"`` ((400, 600, 3) uint8).

    Observation: the creature's input vector (float32): touch readings,
    heading, velocity in its own frame, spring stretches, clock. After reset
    it is worked out from the world as built (no touches yet); after a step,
    it is what the creature's controller read in that step's control.
    Action: its five outputs (mouth, thrust, roll ccw, roll cw, unused) in
    [0, 1], clipped.
    """

    metadata = {"render_modes": ["svg", "rgb_array"], "render_fps": 50}

    def __init__(self, scene=None, seed=None, creature=0, episode_steps=1000, frame_skip=1,
                 reward=None, render_mode="svg"):
        if render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode: got {render_mode!r}; expected 'svg' or 'rgb_array'")
        if int(episode_steps) < 1:
            raise ValueError(f"episode_steps: got {episode_steps}; expected a whole number from 1 up")
        if int(frame_skip) < 1:
            raise ValueError(f"frame_skip: got {frame_skip}; expected a whole number from 1 up")
        if reward is not None and not callable(reward):
            raise ValueError("reward: expected a callable reward(env, info) or None")
        self.scene = DEFAULT_SCENE if scene is None else scene
        self.creature = int(creature)
        self.episode_steps = int(episode_steps)
        self.frame_skip = int(frame_skip)
        self.reward_function = reward if reward is not None else forward_displacement
        self.render_mode = render_mode
        self._default_seed = seed
        self._rng = None
        self.world = self._build(1)
        kind = self.world.controller_kind(self.creature)
        if kind != "external":
            raise ValueError(f"creature {self.creature}: its controller is {kind}; "
                             "the environment drives a creature with an external controller")
        n = len(self.world.sense(self.creature))
        self.observation_space = _box(*self._observation_bounds(n))
        self.action_space = _box(np.zeros(ACTION_SIZE, np.float32), np.ones(ACTION_SIZE, np.float32))

    def _build(self, seed):
        from . import from_dict, from_file
        if isinstance(self.scene, dict):
            return from_dict(self.scene, seed=seed)
        return from_file(os.fspath(self.scene), seed=seed)

    def _observation_bounds(self, n):
        touches = n - 50
        low = np.full(n, -np.inf, np.float32)
        high = np.full(n, np.inf, np.float32)
        low[:touches], high[:touches] = 0.0, 1.0      # touch readings
        low[touches:touches + 2], high[touches:touches + 2] = -1.0, 1.0  # heading
        low[touches + 4:touches + 48] = -1.0          # spring stretch: length / rest - 1
        low[n - 2:], high[n - 2:] = -1.0, 1.0          # clock
        return low, high

    def _info(self, previous_centre=None, previous_heading=None):
        centre = self.world.centre(self.creature)
        heading = self.world.heading(self.creature)
        info = {"step": self.world.steps, "time": self.world.time, "seed": self.world.seed,
                "centre": centre, "heading": heading}
        if previous_centre is not None:
            info["previous_centre"] = previous_centre
            info["previous_heading"] = previous_heading
        return info

    def reset(self, seed=None, options=None):
        """Builds the scene afresh. seed (or, at the first reset, the
        constructor's) seeds the sequence of world seeds, so that the same
        seed gives the same episodes; options is accepted and unused.
        Returns (observation, info)."""
        if seed is None and self._rng is None:
            seed = self._default_seed
        if seed is not None or self._rng is None:
            self._rng = np.random.default_rng(seed)
        world_seed = int(self._rng.integers(1, 4294967296))
        self.world = self._build(world_seed)
        self._steps = 0
        return self.world.sense(self.creature), self._info()

    def step(self, action):
        """Sets the creature's outputs to action (clipped to [0, 1]) and takes
        frame_skip world steps. Returns (observation, reward, terminated,
        truncated, info); terminated is always False (nothing ends an
        episode early), truncated once episode_steps steps are taken."""
        if self._rng is None:
            raise RuntimeError("call reset() before step()")
        action = np.asarray(action, dtype=np.float32).reshape(-1)
        if action.shape != (ACTION_SIZE,):
            raise ValueError(f"action: got shape {action.shape}; expected ({ACTION_SIZE},)")
        if not np.all(np.isfinite(action)):
            raise ValueError("action: expected finite numbers")
        previous_centre = self.world.centre(self.creature)
        previous_heading = self.world.heading(self.creature)
        self.world.set_outputs(self.creature, np.clip(action, 0.0, 1.0))
        self.world.step(self.frame_skip)
        self._steps += self.frame_skip
        info = self._info(previous_centre, previous_heading)
        reward = float(self.reward_function(self, info))
        truncated = self._steps >= self.episode_steps
        return self.world.inputs(self.creature).copy(), reward, False, truncated, info

    def render(self):
        """The world as an SVG string or an RGB array, by render_mode."""
        if self.render_mode == "rgb_array":
            return self.world.rgb()
        return self.world.svg()

    def close(self):
        pass
