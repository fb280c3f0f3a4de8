#pragma once

#include <memory>

#include "world/DemoWorld.h"
#include "world/World.h"

// Scenes shared by the tests and the benchmarks. Every builder takes a
// controller seed so that runs are reproducible; 0 would seed from the clock.

inline constexpr unsigned int defaultSceneSeed = 12345;

// The demo scene with seeded controllers.
std::unique_ptr<DemoWorld> makeDemoWorld(unsigned int seed = defaultSceneSeed);

// An empty arena of width x height world units closed by four walls, the
// left one at x = 0 and the bottom one at y = 0.
std::unique_ptr<World> makeArena(double width, double height);

// The demo scene tiled n x n times in one arena of 6n x 4n closed by four walls:
// 2n² creatures, 6n² balls and n² capsules, so the density of the demo scene
// is kept. creatureCount must be 2n² for some n >= 1 (2, 8, 18, 32, ...).
// Creature i is seeded with seed + i.
std::unique_ptr<World> makeCreatureWorld(int creatureCount, unsigned int seed = defaultSceneSeed);

// Steps the world n times.
void runSteps(World& world, int n);
