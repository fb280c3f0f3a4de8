# Solver and SVD tests: add_executable(solver_tests ...) and gtest_discover_tests here.
