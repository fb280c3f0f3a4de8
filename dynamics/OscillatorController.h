#pragma once

#include <vector>

#include "dynamics/Controller.h"

// One output of an oscillator: offset + amplitude·sin(2π·frequency·t + phase),
// clamped to [0, 1]. frequency in hertz, phase in radians.
struct OscillatorOutput {
    double offset = 0.5;
    double amplitude = 0.0;
    double frequency = 0.0;
    double phase = 0.0;
};

// A gait from clocks alone: each output a clamped sine of the controller's
// time. Its inputs are filled like any controller's but never read. The time
// starts at 0, where the outputs are set at construction, and each step
// advances it by stepSeconds (the world's time step: one control per step).
class OscillatorController : public Controller {
public:
    OscillatorController(unsigned int inputCount, std::vector<OscillatorOutput> waves, double stepSeconds);

    void step() override;

    const std::vector<OscillatorOutput>& waves() const { return sines; }
    double stepSeconds() const { return interval; }

private:
    void setOutputs();

    std::vector<OscillatorOutput> sines;  // one per output
    double interval;
    unsigned long long steps = 0;  // the time is steps·interval, not a running sum, so it never drifts
};
