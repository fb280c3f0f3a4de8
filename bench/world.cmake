# World step benchmarks, and the heap allocations of a step.
add_executable(world_bench
  ${CMAKE_CURRENT_LIST_DIR}/WorldBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp
)
target_link_libraries(world_bench PRIVATE tokcore toktestsupport benchmark::benchmark_main)
