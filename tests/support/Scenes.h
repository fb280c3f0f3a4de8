#pragma once

#include <memory>

#include "dynamics/NeuralController.h"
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

// A network with one hidden layer of `hidden` tanh units, every weight and
// bias drawn uniformly from [-scale, scale] by a Mersenne Twister of its own
// seeded with seed (the creatures' shared generator is left alone), so the
// same arguments give the same network on every build.
std::unique_ptr<NeuralController> makeSeededNetwork(unsigned int inputCount, unsigned int outputCount,
                                                    unsigned int hidden, unsigned int seed,
                                                    float scale = 0.3f, bool recurrent = false);

// Hands every creature among the world's bodies a seeded network of `hidden`
// units (the i-th creature: seed + i), in place of its random controller.
void driveCreaturesByNetworks(World& world, unsigned int hidden, unsigned int seed);

// Hands every creature among the world's bodies the same oscillator gait:
// the mouth, thrust and the two rolls as sines of different periods.
void driveCreaturesByOscillators(World& world);
