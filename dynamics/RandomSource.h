#pragma once

#include "dynamics/RandomGenerator.h"

// The process-wide generator: what random controllers made outside a world
// draw from (a world's creatures draw from the world's own generator). Not
// thread-safe; only one thread may draw from it.
namespace RandomSource {
void seed(unsigned int seed);
int next();
// The generator behind seed and next.
RandomGenerator& processWide();
inline constexpr int maxValue = RandomGenerator::maxValue;
}  // namespace RandomSource
