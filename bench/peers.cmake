# The peer comparison: this program against Box2D and Chipmunk2D on the same
# scenes. Those libraries serve this benchmark only; without them it is left out
# and the rest of the build goes on.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BOX2D QUIET IMPORTED_TARGET box2d)
endif()
find_path(CHIPMUNK_INCLUDE_DIR chipmunk/chipmunk.h)
find_library(CHIPMUNK_LIBRARY chipmunk)
find_package(CLI11 QUIET)

if(BOX2D_FOUND AND CHIPMUNK_INCLUDE_DIR AND CHIPMUNK_LIBRARY AND CLI11_FOUND)
  # Listed here rather than in bench/peers/ so that the program stays at
  # bench/peer_bench in the build tree, where the scripts run it.
  set(peer_dir ${CMAKE_CURRENT_LIST_DIR}/peers)
  add_executable(peer_bench
    ${peer_dir}/PeerBench.cpp
    ${peer_dir}/Layout.cpp
    ${peer_dir}/PeerController.cpp
    ${peer_dir}/PeerMatching.cpp
    ${peer_dir}/OurEngine.cpp
    ${peer_dir}/Box2DEngine.cpp
    ${peer_dir}/ChipmunkEngine.cpp
    ${peer_dir}/Contest.cpp
    ${peer_dir}/Measurement.cpp
    ${peer_dir}/MemoryProbe.cpp
    ${peer_dir}/Report.cpp
  )
  target_include_directories(peer_bench SYSTEM PRIVATE ${CHIPMUNK_INCLUDE_DIR})
  target_link_libraries(peer_bench PRIVATE tokcore toktestsupport PkgConfig::BOX2D ${CHIPMUNK_LIBRARY}
                        CLI11::CLI11)
  # A run of a few steps: every engine builds both scenes, steps them and keeps
  # its bodies in the arena (the program fails otherwise).
  if(TOK_BUILD_TESTS)
    add_test(NAME peer_bench_smoke
             COMMAND peer_bench --sizes 2,8 --early-start 5 --early-steps 10 --late-start 20 --late-steps 10
                     --demo-seeds 2 --demo-steps 20 --memory-size 2 --memory-steps 10)
    set_tests_properties(peer_bench_smoke PROPERTIES LABELS bench)

    # The peers' spring law against this program's own.
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(peer_matching_tests
      ${CMAKE_SOURCE_DIR}/tests/bench/peers/PeerMatchingTest.cpp
      ${peer_dir}/PeerMatching.cpp
    )
    target_link_libraries(peer_matching_tests PRIVATE tokcore toktestsupport GTest::gtest_main)
    gtest_discover_tests(peer_matching_tests PROPERTIES LABELS bench)
  endif()
else()
  message(STATUS "peer_bench left out: it needs box2d (pkg-config), chipmunk and CLI11")
endif()
