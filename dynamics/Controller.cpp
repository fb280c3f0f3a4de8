/*
 * Allocates a controller's input and output buffers, already zeroed, so both are readable before
 * any step.
 */
#include "dynamics/Controller.h"

Controller::Controller(unsigned int inputCount, unsigned int outputCount)
    : inputCount(inputCount), outputCount(outputCount), inputs(inputCount, 0.0f),
      outputs(outputCount, 0.0f) {}

void Controller::step() {}

void Controller::setSparseInputs(unsigned int) {}
