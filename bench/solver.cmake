# Solver and SVD benchmarks.
