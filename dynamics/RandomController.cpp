/*
 * Runs a bounded random walk per output: construction seeds the generator and draws the start
 * values, and steps add small draws from the same generator.
 */
#include "dynamics/RandomController.h"

#include <ctime>

#include "dynamics/RandomSource.h"

namespace {
// 1/32767 rounded to single precision, so that u spans [0, 1] exactly at the ends.
constexpr float unitScale = 1.0f / 32767.0f;
}  // namespace

RandomController::RandomController(unsigned int inputCount, unsigned int outputCount,
                                   unsigned int seed)
    : RandomController(inputCount, outputCount, seed, RandomSource::processWide()) {}

RandomController::RandomController(unsigned int inputCount, unsigned int outputCount,
                                   unsigned int seed, RandomGenerator& generator)
    : Controller(inputCount, outputCount), generator(&generator) {
    // Reseeding restarts the sequence for everything else that draws from this generator.
    generator.seed(seed != 0 ? seed : static_cast<unsigned int>(std::time(nullptr)));
    for (float& out : outputs) out = uniform();
}

float RandomController::uniform() { return static_cast<float>(generator->next()) * unitScale; }

void RandomController::step() {
    for (float& out : outputs) {
        // Draws of 0 and 32767 shift the output by -0.05 and +0.05; from 0.98 the latter gives
        // 1.03, cut to 1.
        out += (uniform() - 0.5f) * 0.1f;
        if (out < 0.0f) out = 0.0f;
        if (out > 1.0f) out = 1.0f;
    }
}
