#pragma once

// The pseudo-random generator that all controllers share: integers uniform over
// 0..32767. A small linear congruential generator of our own, so that a seed
// gives the same sequence on every machine and build. Not thread-safe; only the
// thread that steps the world draws from it.
namespace RandomSource {
void seed(unsigned int seed);
int next();
inline constexpr int maxValue = 32767;
}  // namespace RandomSource
