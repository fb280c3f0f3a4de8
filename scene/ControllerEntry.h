#pragma once

#include <vector>

#include "dynamics/NeuralController.h"
#include "dynamics/OscillatorController.h"

// Which controller drives a creature.
enum class ControllerKind { random, oscillator, neural, external };

// A creature's controller as a controller file (or an inline object) gives
// it, checked: everything needed to build it for a creature of known input
// count. Only the members of its kind are used; the others stay empty.
struct ControllerEntry {
    ControllerKind kind = ControllerKind::random;
    // Hertz, of the creature's clock inputs; 0 for the random kind.
    double clockFrequency = 0.0;
    // oscillator: exactly Creature::controlOutputs waves, one per output.
    std::vector<OscillatorOutput> outputs;
    // neural: the hidden layers then the output layer, as NeuralController takes them.
    std::vector<NeuralLayer> layers;
    bool recurrent = false;

    // Every parameter equal as a number (so a written and read-back entry compares equal).
    bool operator==(const ControllerEntry& other) const;
};
