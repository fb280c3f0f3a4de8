#pragma once

#include <cstdint>

// A pseudo-random generator of integers uniform over 0..32767: a small linear
// congruential generator of our own, so that a seed gives the same sequence on
// every machine and build. Each world has one that its random controllers share
// (World::random); a controller made outside any world draws from the
// process-wide one behind RandomSource. Not thread-safe: only the thread that
// steps the world draws from its generator.
class RandomGenerator {
public:
    static constexpr int maxValue = 32767;

    constexpr explicit RandomGenerator(unsigned int seed = 1) : state(seed) {}

    void seed(unsigned int seed) { state = seed; }
    int next() {
        // 32-bit arithmetic wraps by design.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t state;  // the generator's whole state
};
