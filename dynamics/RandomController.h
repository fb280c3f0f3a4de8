#pragma once

#include "dynamics/Controller.h"

// Ignores its inputs and lets each output wander randomly within [0, 1], by at
// most 0.05 per step. All random controllers draw from one shared generator.
class RandomController : public Controller {
public:
    // Seeds the shared generator with seed, or with the calendar time in seconds
    // when seed is 0, then draws every output's start value uniformly in [0, 1].
    RandomController(unsigned int inputCount, unsigned int outputCount, unsigned int seed);

    void step() override;
};
