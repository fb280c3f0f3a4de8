#include "dynamics/RandomSource.h"

#include <cstdint>

namespace {
// The generator's whole state; 32-bit arithmetic wraps by design.
std::uint32_t state = 1;
}  // namespace

void RandomSource::seed(unsigned int seed) { state = seed; }

int RandomSource::next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fffu);
}
