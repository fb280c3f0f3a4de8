#pragma once

#include "world/World.h"

// The arena of 6 × 4 world units closed by four walls, with two creatures, six
// balls and a capsule.
class DemoWorld : public World {
public:
    // controllerSeed 0 seeds the creatures' controllers from the clock; they
    // draw from the world's own generator.
    explicit DemoWorld(unsigned int controllerSeed = 0);
};
