/*
 * Turns a step count into clamped sine outputs; the constructor and each step share one
 * recomputation, so the outputs match the current count.
 */
#include "dynamics/OscillatorController.h"

#include <algorithm>
#include <cmath>

#include "bodies/Constants.h"

OscillatorController::OscillatorController(unsigned int inputCount, std::vector<OscillatorOutput> waves,
                                           double stepSeconds)
    : Controller(inputCount, static_cast<unsigned int>(waves.size())), sines(std::move(waves)),
      interval(stepSeconds) {
    setOutputs();
}

void OscillatorController::step() {
    // Counted first, so the first step gives the outputs at one interval; construction already set
    // those at time 0.
    ++steps;
    setOutputs();
}

void OscillatorController::setOutputs() {
    const double t = static_cast<double>(steps) * interval;
    for (std::size_t i = 0; i < sines.size(); ++i) {
        const OscillatorOutput& w = sines[i];
        // An offset of 0.5 with amplitude 1 peaks at 1.5, which is cut to 1.
        const double value = w.offset + w.amplitude * std::sin(fullTurn * w.frequency * t + w.phase);
        // NaN (from a non-finite parameter) falls to 0 rather than driving the creature with it.
        outputs[i] = static_cast<float>(value >= 0.0 ? std::min(value, 1.0) : 0.0);
    }
}
