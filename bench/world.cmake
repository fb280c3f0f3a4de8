# World step benchmarks, and the heap allocations of a step.
# The scenes come from the test support library; build it here when the tests are off.
if(NOT TARGET toktestsupport)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
endif()
add_executable(world_bench
  ${CMAKE_CURRENT_LIST_DIR}/WorldBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp
)
target_link_libraries(world_bench PRIVATE tokcore toktestsupport benchmark::benchmark_main)

# Instruction counts of a stretch of steps under callgrind, and a digest of the
# exact state for comparing builds (see the comment at the top of the source).
add_executable(step_cost ${CMAKE_CURRENT_LIST_DIR}/StepCost.cpp)
target_link_libraries(step_cost PRIVATE tokcore toktestsupport)
