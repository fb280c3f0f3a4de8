#pragma once

#include <vector>

// A controller with inputs and outputs; the base's step does nothing.
class Controller {
public:
    unsigned int inputCount;
    unsigned int outputCount;
    std::vector<float> inputs;   // inputCount values, 0 after construction
    std::vector<float> outputs;  // outputCount values, 0 after construction

    Controller(unsigned int inputCount, unsigned int outputCount);
    virtual ~Controller() = default;

    virtual void step();
    // Told that the first count inputs are often exactly 0 (a creature's
    // touch readings) and the rest seldom are; a controller may spend less on
    // them. The base ignores it.
    virtual void setSparseInputs(unsigned int count);
};
