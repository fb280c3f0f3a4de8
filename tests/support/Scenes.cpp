/*
 * Builds the worlds that tests and benchmarks share, and steps them. Both the empty arena and the
 * creature world start as a fresh World closed by addWalls; the creature world then adds its
 * bodies tile by tile, in a fixed order with consecutive creature seeds, so equal arguments repeat
 * the same construction.
 */
#include "support/Scenes.h"

#include <cmath>
#include <stdexcept>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"

std::unique_ptr<DemoWorld> makeDemoWorld(unsigned int seed) {
    return std::make_unique<DemoWorld>(seed);
}

namespace {
// The last two numbers of each wall point into the arena: (1, 0) at x = 0, but (-1, 0) at x =
// width.
void addWalls(World& world, double width, double height) {
    world.addBody(new Border(0.0, height / 2.0, 1.0, 0.0, "left border"));
    world.addBody(new Border(width, height / 2.0, -1.0, 0.0, "right border"));
    world.addBody(new Border(width / 2.0, 0.0, 0.0, 1.0, "bottom border"));
    world.addBody(new Border(width / 2.0, height, 0.0, -1.0, "upper border"));
}
}  // namespace

std::unique_ptr<World> makeArena(double width, double height) {
    auto world = std::make_unique<World>();
    addWalls(*world, width, height);
    return world;
}

std::unique_ptr<World> makeCreatureWorld(int creatureCount, unsigned int seed) {
    // Inverts 2n²: 18 gives sqrt(9) = 3 and passes, while 10 gives 2.236, rounds to 2 and is
    // refused because 2·2·2 is 8.
    const int n = static_cast<int>(std::lround(std::sqrt(creatureCount / 2.0)));
    if (n < 1 || 2 * n * n != creatureCount)
        throw std::invalid_argument("creatureCount must be 2n² for some n >= 1");

    // The demo scene's ball table: radius, x, y as single-precision values.
    static constexpr float ballRows[6][3] = {
        {0.1f, 5.0f, 3.0f}, {0.2f, 0.4f, 0.6f}, {0.1f, 0.8f, 0.9f},
        {0.2f, 1.7f, 2.8f}, {0.25f, 4.7f, 2.5f}, {0.1f, 3.5f, 1.0f},
    };

    auto world = std::make_unique<World>();
    addWalls(*world, 6.0 * n, 4.0 * n);
    unsigned int creatureSeed = seed;
    for (int ty = 0; ty < n; ++ty) {
        for (int tx = 0; tx < n; ++tx) {
            const double ox = 6.0 * tx;
            const double oy = 4.0 * ty;
            // Tiles go row by row, two seeds each: with n = 2, tile tx = 1, ty = 0 gets seed + 2
            // and seed + 3.
            world->addBody(new Creature(ox + 1.0, oy + 1.0, creatureSeed++));
            world->addBody(new Creature(ox + 2.0, oy + 2.0, creatureSeed++));
            for (const auto& row : ballRows) {
                world->addBody(new Ball(double(row[0]), ox + double(row[1]), oy + double(row[2]), "ball",
                                        0, 0.0, 0.5, blackColour, transparentColour));
            }
            world->addBody(new Capsule(double(0.3f), double(0.1f), ox + 3.0, oy + double(2.2f),
                                       (pi / 180.0) * 10.0, "capsule", 0, 0, 0.5, blackColour,
                                       transparentColour));
        }
    }
    return world;
}

void runSteps(World& world, int n) {
    for (int i = 0; i < n; ++i) world.step();
}
