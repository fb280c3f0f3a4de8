"""The SQLite database of runs: evolution runs with their generations and
individuals, and sweeps with one row per run of the scene.

Every generation (every batch of a sweep) is written in one transaction, so
a run stopped at any moment leaves whole generations only. Parameters, seeds
and per-seed values are JSON; numbers print as Python's repr, which reads
back to the same double, so a resumed run can check what it replays bit for
bit. Wall-clock columns (created, seconds, worker) are what differs between
two runs of the same options.
"""

import json
import math
import sqlite3
import time

SCHEMA = """
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,              -- 'evolve' or 'sweep'
    options TEXT NOT NULL,           -- JSON: everything the result depends on
    task TEXT NOT NULL,              -- JSON: scene, creature, measure, steps, encoding
    status TEXT NOT NULL,            -- 'running' or 'done'
    best_fitness REAL,
    best_generation INTEGER,
    best_index INTEGER,
    best_parameters TEXT,            -- JSON list
    created TEXT NOT NULL,           -- wall clock, UTC
    backend TEXT                     -- where it last ran (not part of the result)
);
CREATE TABLE IF NOT EXISTS generations (
    run INTEGER NOT NULL REFERENCES runs(id),
    generation INTEGER NOT NULL,     -- from 0
    seeds TEXT NOT NULL,             -- JSON list: the evaluation seeds of every individual
    best REAL, median REAL, worst REAL,
    sigma REAL,                      -- the strategy's step size the population was drawn with
    failures INTEGER NOT NULL,       -- individuals given the worst fitness
    seconds REAL,                    -- wall time of the generation
    PRIMARY KEY (run, generation)
);
CREATE TABLE IF NOT EXISTS individuals (
    run INTEGER NOT NULL,
    generation INTEGER NOT NULL,
    idx INTEGER NOT NULL,            -- place in the population, as drawn
    parameters TEXT NOT NULL,        -- JSON list
    fitness REAL NOT NULL,           -- -inf for a failed evaluation
    seeds TEXT NOT NULL,             -- JSON list
    "values" TEXT NOT NULL,          -- JSON list, one per seed, null where it failed
    note TEXT,                       -- why it failed
    seconds REAL,                    -- wall time of its evaluations
    PRIMARY KEY (run, generation, idx),
    FOREIGN KEY (run, generation) REFERENCES generations(run, generation)
);
CREATE TABLE IF NOT EXISTS sweep_rows (
    run INTEGER NOT NULL REFERENCES runs(id),
    idx INTEGER NOT NULL,            -- place in the grid: parameters vary slowest, seeds fastest
    seed INTEGER NOT NULL,
    parameters TEXT NOT NULL,        -- JSON object: pointer -> value
    measures TEXT,                   -- JSON: the run's measures, as tokworld-headless --measures
    distance REAL,                   -- the measures' distance of the chosen creature
    forward REAL,                    -- its displacement along its starting heading
    note TEXT,                       -- why the run failed
    seconds REAL,
    PRIMARY KEY (run, idx)
);
"""


def dumps(value):
    """JSON with non-finite numbers as null (not valid JSON otherwise)."""
    def clean(v):
        if isinstance(v, float) and not math.isfinite(v):
            return None
        if isinstance(v, (list, tuple)):
            return [clean(x) for x in v]
        if isinstance(v, dict):
            return {k: clean(x) for k, x in v.items()}
        return v
    return json.dumps(clean(value), separators=(",", ":"), sort_keys=True)


class StoreError(RuntimeError):
    pass


class Store:
    def __init__(self, path):
        self.path = path
        try:
            self.db = sqlite3.connect(path, timeout=30)
            self.db.executescript(SCHEMA)
        except sqlite3.Error as error:
            raise StoreError(f"{path}: {error}") from None

    def close(self):
        self.db.close()

    # -- runs -------------------------------------------------------------
    def new_run(self, kind, options, task, backend):
        with self.db:
            cursor = self.db.execute(
                "INSERT INTO runs (kind, options, task, status, created, backend) "
                "VALUES (?, ?, ?, 'running', ?, ?)",
                (kind, dumps(options), dumps(task), time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                 backend))
        return cursor.lastrowid

    def run(self, run_id=None, kind="evolve"):
        """The run (the last of its kind when run_id is None) as a dict, or None."""
        query = "SELECT id, kind, options, task, status, best_fitness FROM runs WHERE kind = ?"
        args = [kind]
        if run_id is not None:
            query += " AND id = ?"
            args.append(run_id)
        row = self.db.execute(query + " ORDER BY id DESC LIMIT 1", args).fetchone()
        if row is None:
            return None
        return {"id": row[0], "kind": row[1], "options": json.loads(row[2]),
                "task": json.loads(row[3]), "status": row[4], "best_fitness": row[5]}

    def set_backend(self, run_id, backend):
        with self.db:
            self.db.execute("UPDATE runs SET backend = ? WHERE id = ?", (backend, run_id))

    def set_options(self, run_id, options):
        """New options for a resumed run that goes on for longer."""
        with self.db:
            self.db.execute("UPDATE runs SET options = ?, status = 'running' WHERE id = ?",
                            (dumps(options), run_id))

    def finish(self, run_id, best=None):
        with self.db:
            if best is None:
                self.db.execute("UPDATE runs SET status = 'done' WHERE id = ?", (run_id,))
            else:
                self.db.execute(
                    "UPDATE runs SET status = 'done', best_fitness = ?, best_generation = ?, "
                    "best_index = ?, best_parameters = ? WHERE id = ?",
                    (best["fitness"], best["generation"], best["index"],
                     dumps(best["parameters"]), run_id))

    # -- generations ------------------------------------------------------
    def add_generation(self, run_id, generation, seeds, sigma, parameters, results, seconds):
        """The generation and its individuals, in one transaction."""
        fitness = sorted(r["fitness"] for r in results)
        median = _median(fitness)
        with self.db:
            self.db.execute(
                "INSERT INTO generations (run, generation, seeds, best, median, worst, sigma, "
                "failures, seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (run_id, generation, dumps(seeds), fitness[-1], median, fitness[0], sigma,
                 sum(1 for r in results if r["note"]), seconds))
            self.db.executemany(
                "INSERT INTO individuals (run, generation, idx, parameters, fitness, seeds, "
                "\"values\", note, seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                [(run_id, generation, i, dumps(p), r["fitness"], dumps(seeds), dumps(r["values"]),
                  r["note"], r["seconds"]) for i, (p, r) in enumerate(zip(parameters, results))])

    def generations(self, run_id):
        """The committed generations, in order: dicts with seeds, the
        individuals' parameters and fitness, and best/median/worst."""
        out = []
        rows = self.db.execute(
            "SELECT generation, seeds, best, median, worst FROM generations WHERE run = ? "
            "ORDER BY generation", (run_id,)).fetchall()
        for generation, seeds, best, median, worst in rows:
            individuals = self.db.execute(
                "SELECT parameters, fitness, note FROM individuals WHERE run = ? AND generation = ? "
                "ORDER BY idx", (run_id, generation)).fetchall()
            out.append({"generation": generation, "seeds": json.loads(seeds), "best": best,
                        "median": median, "worst": worst,
                        "parameters": [json.loads(p) for p, _, _ in individuals],
                        "fitness": [f for _, f, _ in individuals],
                        "notes": [n for _, _, n in individuals]})
        return out

    # -- sweeps -----------------------------------------------------------
    def add_sweep_rows(self, run_id, rows):
        with self.db:
            self.db.executemany(
                "INSERT INTO sweep_rows (run, idx, seed, parameters, measures, distance, forward, "
                "note, seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                [(run_id, r["idx"], r["seed"], dumps(r["parameters"]), r["measures"],
                  r["distance"], r["forward"], r["note"], r["seconds"]) for r in rows])

    def sweep_done(self, run_id):
        """The indices of the rows already written."""
        return {row[0] for row in self.db.execute("SELECT idx FROM sweep_rows WHERE run = ?", (run_id,))}


def _median(sorted_values):
    n = len(sorted_values)
    if n % 2:
        return sorted_values[n // 2]
    # Fitness is finite or -inf, never +inf, so the mean of the two is never NaN.
    a, b = sorted_values[n // 2 - 1], sorted_values[n // 2]
    return (a + b) / 2


def contents(path, run_id=None):
    """The database's contents that a run's result consists of, without the
    wall-clock columns: for comparing two runs of the same options."""
    db = sqlite3.connect(path)
    try:
        where, args = ("WHERE id = ?", (run_id,)) if run_id else ("", ())
        runs = db.execute(f"SELECT kind, options, task, status, best_fitness, best_generation, "
                          f"best_index, best_parameters FROM runs {where} ORDER BY id", args).fetchall()
        where, args = ("WHERE run = ?", (run_id,)) if run_id else ("", ())
        generations = db.execute(f"SELECT generation, seeds, best, median, worst, sigma, failures "
                                 f"FROM generations {where} ORDER BY run, generation", args).fetchall()
        individuals = db.execute(f"SELECT generation, idx, parameters, fitness, seeds, \"values\", note "
                                 f"FROM individuals {where} ORDER BY run, generation, idx", args).fetchall()
        rows = db.execute(f"SELECT idx, seed, parameters, measures, distance, forward, note "
                          f"FROM sweep_rows {where} ORDER BY run, idx", args).fetchall()
        return {"runs": runs, "generations": generations, "individuals": individuals,
                "sweep_rows": rows}
    finally:
        db.close()
