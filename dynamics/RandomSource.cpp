#include "dynamics/RandomSource.h"

namespace {
// Constant-initialised, so it is ready before any other static is built.
constinit RandomGenerator generator{1};
}  // namespace

void RandomSource::seed(unsigned int seed) { generator.seed(seed); }

int RandomSource::next() { return generator.next(); }

RandomGenerator& RandomSource::processWide() { return generator; }
