/*
 * Fills a world with a fixed scene: walls first, then creatures, balls and a capsule. The order of
 * the addBody calls is part of the scene, since body pairs, and through them contacts, are ordered
 * by registration.
 */
#include "world/DemoWorld.h"

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"

namespace {
// The scene's ball and capsule numbers are single-precision values widened to
// double, deliberately: the float literals keep the scene exactly as tuned.
struct BallRow {
    float radius;
    float x;
    float y;
};

constexpr BallRow ballRows[] = {
    {0.1f, 5.0f, 3.0f}, {0.2f, 0.4f, 0.6f}, {0.1f, 0.8f, 0.9f},
    {0.2f, 1.7f, 2.8f}, {0.25f, 4.7f, 2.5f}, {0.1f, 3.5f, 1.0f},
};
}  // namespace

DemoWorld::DemoWorld(unsigned int controllerSeed) {
    // Each wall takes a point on it and a direction into the arena: the left one passes through
    // (0, 2) and faces (1, 0).
    addBody(new Border(0.0, 2.0, 1.0, 0.0, "left border"));
    addBody(new Border(6.0, 2.0, -1.0, 0.0, "right border"));
    addBody(new Border(3.0, 0.0, 0.0, 1.0, "bottom border"));
    addBody(new Border(3.0, 4.0, 0.0, -1.0, "upper border"));
    addBody(new Creature(1.0, 1.0, controllerSeed, CreatureSensors{}, random));
    addBody(new Creature(2.0, 2.0, controllerSeed, CreatureSensors{}, random));
    for (const BallRow& row : ballRows) {
        addBody(new Ball(double(row.radius), double(row.x), double(row.y), "ball", 0, 0.0, 0.5,
                         blackColour, transparentColour));
    }
    // 10 degrees become about 0.1745 radians. 3.0 needs no float literal, being exact in both
    // precisions, unlike 2.2f.
    addBody(new Capsule(double(0.3f), double(0.1f), 3.0, double(2.2f), (pi / 180.0) * 10.0,
                        "capsule 1", 0, 0, 0.5, blackColour, transparentColour));
}
