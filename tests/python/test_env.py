"""The environment's reset/step contract."""

import numpy as np
import pytest

import tokworld
from tokworld.env import DEFAULT_SCENE


def rollout(env, seed, actions):
    obs, info = env.reset(seed=seed)
    out = [(obs, info["centre"])]
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(action)
        out.append((obs, reward, terminated, truncated))
    out.append((env.world.state,))  # the whole world, the random walker included
    return out


def same(a, b):
    return all(all(np.array_equal(x, y) for x, y in zip(p, q)) for p, q in zip(a, b))


def test_reset_and_step_follow_the_usual_contract():
    env = tokworld.CreatureEnv(episode_steps=30, frame_skip=3)
    n = 11 * 4 + 50
    assert env.observation_space.shape == (n,) and env.action_space.shape == (5,)
    np.testing.assert_array_equal(env.action_space.low, np.zeros(5))
    np.testing.assert_array_equal(env.action_space.high, np.ones(5))
    obs, info = env.reset(seed=3)
    assert obs.dtype == np.float32 and obs.shape == (n,)
    assert env.observation_space.contains(obs)
    assert info["step"] == 0
    for k in range(1, 11):
        obs, reward, terminated, truncated, info = env.step(env.action_space.sample())
        assert obs.shape == (n,) and obs.dtype == np.float32
        assert isinstance(reward, float) and terminated is False
        assert truncated is (k == 10)
        assert info["step"] == 3 * k
        assert env.observation_space.contains(obs)
    assert isinstance(env.render(), str) and env.render().startswith("<?xml")


def test_same_seed_same_episode_other_seed_other_episode():
    actions = np.random.default_rng(0).uniform(0, 1, (40, 5))
    env = tokworld.CreatureEnv(episode_steps=200, frame_skip=5)
    first = rollout(env, 12, actions)
    again = rollout(env, 12, actions)
    other = rollout(env, 13, actions)
    assert same(first, again)
    assert not same(first, other), "the scene's random walker follows the seed"
    # Without a seed, resets go on from the last seeded one, the same way each time.
    env.reset(seed=5)
    follow = [env.reset()[1]["seed"] for _ in range(3)]
    env.reset(seed=5)
    assert [env.reset()[1]["seed"] for _ in range(3)] == follow
    assert len(set(follow)) == 3


def test_full_thrust_is_rewarded_and_a_callable_replaces_the_reward():
    env = tokworld.CreatureEnv(episode_steps=100)
    env.reset(seed=1)
    thrust = np.array([0.0, 1.0, 0.0, 0.0, 0.0])
    rewards = [env.step(thrust)[1] for _ in range(50)]
    assert sum(rewards) > 0.2
    start = env.world.centre(0)
    total = sum(env.step(thrust)[1] for _ in range(50))
    assert total == pytest.approx(np.linalg.norm(env.world.centre(0) - start), rel=0.1)

    calls = []
    env = tokworld.CreatureEnv(reward=lambda e, info: calls.append(info["step"]) or -1.0)
    env.reset(seed=1)
    assert env.step(thrust)[1] == -1.0 and calls == [1]


def test_rgb_rendering_and_the_environment_refuses_what_it_cannot_drive(tmp_path):
    env = tokworld.CreatureEnv(render_mode="rgb_array")
    env.reset(seed=1)
    assert env.render().shape == (400, 600, 3)
    with pytest.raises(ValueError, match="action"):
        env.step([0.5] * 4)
    with pytest.raises(ValueError, match="action"):
        env.step([0.5, np.nan, 0, 0, 0])
    random_only = {"bodies": DEFAULT_SCENE["bodies"][:4] + [{"type": "creature", "x": 2, "y": 2}]}
    with pytest.raises(ValueError, match="controller is random"):
        tokworld.CreatureEnv(scene=random_only)
    with pytest.raises(ValueError, match="render_mode"):
        tokworld.CreatureEnv(render_mode="human")
    with pytest.raises(RuntimeError, match="reset"):
        tokworld.CreatureEnv().step([0.5] * 5)
