"""Worlds stepped on several Python threads at once give what they give one
after another, and one world shared by threads stays whole."""

import threading

import tokworld


def run(seed, scene=None, pieces=(300, 1, 199, 500)):
    world = tokworld.demo(seed=seed, trace_every=5, measures=True) if scene is None else \
        tokworld.from_file(scene, seed=seed, trace_every=5, measures=True)
    for n in pieces:
        world.step(n)
    return world.trace(), world.measures_json()


def test_worlds_on_threads_at_once_match_one_after_another(scenes):
    jobs = [(seed, None) for seed in (1, 2, 3)] + [(4, scenes / "crowd.json")]
    alone = [run(seed, scene) for seed, scene in jobs]
    results = [None] * len(jobs)
    start = threading.Barrier(len(jobs))

    def job(i):
        start.wait()
        results[i] = run(*jobs[i])

    threads = [threading.Thread(target=job, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == alone
    # Different seeds, different runs: the worlds did not share a generator.
    assert len({trace for trace, _ in results}) == len(jobs)


def test_worlds_built_and_stepped_in_turn_on_one_thread_do_not_share_draws():
    a = tokworld.demo(seed=1, trace_every=5, measures=True)
    b = tokworld.demo(seed=2, trace_every=5, measures=True)
    for _ in range(100):
        a.step(10)
        b.step(10)
    assert (a.trace(), a.measures_json()) == run(1, pieces=(1000,))
    assert (b.trace(), b.measures_json()) == run(2, pieces=(1000,))


def test_one_world_shared_by_threads_takes_every_step_once():
    world = tokworld.demo(seed=9, trace_every=1)
    errors = []

    def stepper():
        try:
            for _ in range(50):
                world.step(10)
                world.positions, world.contacts(), world.outputs(0)
        except Exception as error:  # noqa: BLE001 - collected for the assertion
            errors.append(error)

    threads = [threading.Thread(target=stepper) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert world.steps == 4 * 50 * 10
    # Steps taken by any thread are the same steps: the trace is the lone run's.
    alone = tokworld.demo(seed=9, trace_every=1)
    alone.step(2000)
    assert world.trace() == alone.trace()
