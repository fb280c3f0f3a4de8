"""Evolution and sweeps of Tok World creatures, evaluated in parallel on Dask.

``tokworld-evolve`` (:mod:`tokworld.evolve.cli`, also ``python3 -m
tokworld.evolve``) evolves a creature's oscillator or neural controller with
CMA-ES; ``tokworld-sweep`` (:mod:`tokworld.evolve.sweep`) runs a scene over a
grid of parameters and seeds. Both evaluate on a local Dask cluster by
default, or on an existing scheduler, and write SQLite databases.
"""
