# Spring, compound body, creature and controller tests, and the contact side arena.
add_executable(creature_tests
  ${CMAKE_CURRENT_LIST_DIR}/SpringTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundBodyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CreatureTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CreatureSensorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CreatureDrivingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OscillatorControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NeuralControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExternalControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RandomControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContactSideArenaTest.cpp
)
target_link_libraries(creature_tests PRIVATE tokcore toktestsupport GTest::gtest_main)
gtest_discover_tests(creature_tests)
