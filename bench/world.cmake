# World step and broad-phase benchmarks.
