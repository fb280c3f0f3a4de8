"""The evolution loop: DEAP's CMA-ES strategy, a population per generation
evaluated on the back end, every generation committed before the next.

The strategy draws its population from NumPy's global generator; it is
seeded before each draw from the run's seed and the generation's number, so
generation g's population depends only on the options and the fitness of
generations before it. A resumed run replays the committed generations (draw,
check that the draw is the one stored, update with the stored fitness) and so
reaches the very state the interrupted run had.
"""

import math
import sys
import time

import numpy as np
from deap import base, cma

from .task import evaluate_chunk

MAX_SEED = 4294967295


class FitnessMax(base.Fitness):
    weights = (1.0,)


class Individual(list):
    def __init__(self, values):
        super().__init__(float(v) for v in values)
        self.fitness = FitnessMax()


class ResumeError(RuntimeError):
    """The database does not hold what these options would have drawn."""


def _state_seed(*words):
    return int(np.random.SeedSequence(list(words)).generate_state(1)[0])


def evaluation_seeds(run_seed, generation, count):
    """The K evaluation seeds of a generation: the same for each of its
    individuals, so that they are compared on the same worlds, and new each
    generation, so that the search does not fit a handful of seeds."""
    rng = np.random.default_rng(np.random.SeedSequence([run_seed, 1, generation]))
    return [int(s) for s in rng.integers(1, MAX_SEED, size=count, endpoint=True)]


def _draw(strategy, run_seed, generation):
    saved = np.random.get_state()
    np.random.seed(_state_seed(run_seed, 0, generation))
    try:
        return strategy.generate(Individual)
    finally:
        np.random.set_state(saved)


def _best_of(best, generation, population, fitness):
    for i, (p, f) in enumerate(zip(population, fitness)):
        if best is None or f > best["fitness"]:
            best = {"fitness": f, "generation": generation, "index": i, "parameters": list(p)}
    return best


class Progress:
    """A tqdm bar per generation on stderr: evaluations per second and the
    best fitness so far."""

    def __init__(self, quiet):
        self.quiet = quiet
        self.bar = None

    def start(self, generation, total, best):
        if self.quiet:
            return
        from tqdm import tqdm
        self.bar = tqdm(total=total, desc=f"generation {generation}", unit="eval", file=sys.stderr,
                        dynamic_ncols=True, leave=True)
        self._best(best)

    def _best(self, best):
        if self.bar is not None and best is not None:
            self.bar.set_postfix_str(f"best {best['fitness']:.4g}")

    def advance(self, n):
        if self.bar is not None:
            self.bar.update(n)

    def end(self, best):
        if self.bar is not None:
            self._best(best)
            self.bar.close()
            self.bar = None


def evolve(store, run_id, options, task, backend, stop_after=None, quiet=False, log=None):
    """Runs (or resumes) the run to options["generations"]. Returns the best
    individual as a dict (fitness, generation, index, parameters) and
    whether the run is complete."""
    seed, k = options["seed"], options["eval_seeds"]
    strategy = cma.Strategy(centroid=[0.0] * task["size"], sigma=options["sigma"],
                            lambda_=options["population"])
    best = None
    done = store.generations(run_id)
    for record in done:
        g = record["generation"]
        population = _draw(strategy, seed, g)
        drawn = [list(p) for p in population]
        if drawn != record["parameters"] or record["seeds"] != evaluation_seeds(seed, g, k):
            raise ResumeError(f"generation {g} in the database is not what run {run_id}'s options "
                              "draw: it was made by other options or another version")
        for individual, f in zip(population, record["fitness"]):
            individual.fitness.values = (f,)
        best = _best_of(best, g, population, record["fitness"])
        strategy.update(population)
    if done and log:
        log(f"resuming run {run_id} after generation {done[-1]['generation']} "
            f"(best so far {best['fitness']:.6g})")

    progress = Progress(quiet)
    ran = 0
    for g in range(len(done), options["generations"]):
        if stop_after is not None and ran >= stop_after:
            return best, False
        began = time.perf_counter()
        sigma = float(strategy.sigma)
        population = _draw(strategy, seed, g)
        seeds = evaluation_seeds(seed, g, k)
        progress.start(g, len(population), best)
        results = backend.map(evaluate_chunk, task, [(list(p), seeds) for p in population],
                              done=progress.advance)
        fitness = [r["fitness"] for r in results]
        for individual, f in zip(population, fitness):
            individual.fitness.values = (f,)
        best = _best_of(best, g, population, fitness)
        progress.end(best)
        store.add_generation(run_id, g, seeds, sigma, [list(p) for p in population], results,
                             time.perf_counter() - began)
        if log:
            for i, r in enumerate(results):
                if r["note"]:
                    log(f"generation {g}, individual {i}: worst fitness: {r['note']}")
        strategy.update(population)
        ran += 1
        if not math.isfinite(float(strategy.sigma)) or strategy.sigma <= 0:
            if log:
                log(f"the strategy's step size became {strategy.sigma} after generation {g}: stopping")
            break
    return best, True
