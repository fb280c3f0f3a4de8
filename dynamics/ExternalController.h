#pragma once

#include <cstddef>

#include "dynamics/Controller.h"

// Outputs set from outside (a script, the Python module) before each step and
// kept until set again; step() leaves them alone. The inputs are filled as for
// any controller, for the caller to read after the step.
class ExternalController : public Controller {
public:
    ExternalController(unsigned int inputCount, unsigned int outputCount);

    // Sets every output at once, each clamped to [0, 1]. Throws
    // std::invalid_argument, changing nothing, when count is not outputCount
    // or a value is not a number.
    void setOutputs(const float* values, std::size_t count);

    void step() override {}
};
