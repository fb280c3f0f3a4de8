# Solver and SVD benchmarks.
add_executable(solver_bench ${CMAKE_CURRENT_LIST_DIR}/SolverBench.cpp)
target_link_libraries(solver_bench PRIVATE tokcore benchmark::benchmark_main)
