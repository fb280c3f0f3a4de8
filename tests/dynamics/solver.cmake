# Solver and SVD tests.
add_executable(solver_tests
  ${CMAKE_CURRENT_LIST_DIR}/SvdTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContactSolverTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClampedFactorTest.cpp
)
target_link_libraries(solver_tests PRIVATE tokcore toktestsupport GTest::gtest_main)
gtest_discover_tests(solver_tests)
