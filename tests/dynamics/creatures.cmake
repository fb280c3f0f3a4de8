# Spring, compound body, creature and controller tests: add_executable(creature_tests ...) here.
