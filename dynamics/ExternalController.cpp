/*
 * Stores outputs handed in by a caller, checking the whole set before writing any.
 */
#include "dynamics/ExternalController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

ExternalController::ExternalController(unsigned int inputCount, unsigned int outputCount)
    : Controller(inputCount, outputCount) {}

void ExternalController::setOutputs(const float* values, std::size_t count) {
    // Comes first because the loops below index outputs by count.
    if (count != outputCount)
        throw std::invalid_argument("expected " + std::to_string(outputCount) + " outputs, got " +
                                    std::to_string(count));
    // A separate pass, since std::clamp would let NaN through.
    for (std::size_t i = 0; i < count; ++i)
        if (std::isnan(values[i]))
            throw std::invalid_argument("output " + std::to_string(i) + " is not a number");
    // Infinities are accepted and land on a bound; 1.7 becomes 1.
    for (std::size_t i = 0; i < count; ++i) outputs[i] = std::clamp(values[i], 0.0f, 1.0f);
}
