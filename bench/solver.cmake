# Solver and SVD benchmarks. The recorded problems come from the test support
# library's scenes; build it here when the tests are off.
if(NOT TARGET toktestsupport)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
endif()
add_executable(solver_bench ${CMAKE_CURRENT_LIST_DIR}/SolverBench.cpp)
target_link_libraries(solver_bench PRIVATE tokcore toktestsupport benchmark::benchmark_main)
