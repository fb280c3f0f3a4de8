#pragma once

#include "dynamics/Controller.h"

class RandomGenerator;

// Ignores its inputs and lets each output wander randomly within [0, 1], by at
// most 0.05 per step. The random controllers of one world share one generator.
class RandomController : public Controller {
public:
    // Seeds the process-wide generator (RandomSource) with seed, or with the
    // calendar time in seconds when seed is 0, then draws every output's start
    // value uniformly in [0, 1]; steps draw from that generator too.
    RandomController(unsigned int inputCount, unsigned int outputCount, unsigned int seed);
    // The same with generator (not owned; it must outlive the controller)
    // instead of the process-wide one: a world's creatures use the world's.
    RandomController(unsigned int inputCount, unsigned int outputCount, unsigned int seed,
                     RandomGenerator& generator);

    void step() override;

private:
    RandomGenerator* generator;  // not owned

    float uniform();
};
