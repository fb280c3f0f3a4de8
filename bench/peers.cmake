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
  add_executable(peer_bench ${CMAKE_CURRENT_LIST_DIR}/PeerBench.cpp)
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
  endif()
else()
  message(STATUS "peer_bench left out: it needs box2d (pkg-config), chipmunk and CLI11")
endif()
