/*
 * Runs a clamped random walk on the outputs, starting from uniform draws of the shared generator.
 */
#include "dynamics/RandomController.h"

#include <ctime>

#include "dynamics/RandomSource.h"

namespace {
// 1/32767 rounded to single precision, so that u spans [0, 1] exactly at the ends.
constexpr float unitScale = 1.0f / 32767.0f;

float uniform() { return static_cast<float>(RandomSource::next()) * unitScale; }
}  // namespace

RandomController::RandomController(unsigned int inputCount, unsigned int outputCount,
                                   unsigned int seed)
    : Controller(inputCount, outputCount) {
    // Must precede the draws below; it also restarts the sequence for controllers that already
    // exist.
    RandomSource::seed(seed != 0 ? seed : static_cast<unsigned int>(std::time(nullptr)));
    for (float& out : outputs) out = uniform();
}

void RandomController::step() {
    for (float& out : outputs) {
        // A draw of 1 adds 0.05, a draw of 0 subtracts 0.05.
        out += (uniform() - 0.5f) * 0.1f;
        if (out < 0.0f) out = 0.0f;
        if (out > 1.0f) out = 1.0f;
    }
}
