/*
 * Compares two controller entries value by value, settling the single fields and list sizes before
 * going through the lists.
 */
#include "scene/ControllerEntry.h"

bool ControllerEntry::operator==(const ControllerEntry& other) const {
    if (kind != other.kind || clockFrequency != other.clockFrequency ||
        recurrent != other.recurrent || outputs.size() != other.outputs.size() ||
        layers.size() != other.layers.size())
        return false;
    // Indexing other.outputs is in range because the sizes were found equal above; order counts,
    // so the same outputs rearranged compare unequal.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OscillatorOutput& a = outputs[i];
        const OscillatorOutput& b = other.outputs[i];
        if (a.offset != b.offset || a.amplitude != b.amplitude || a.frequency != b.frequency ||
            a.phase != b.phase)
            return false;
    }
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const NeuralLayer& a = layers[k];
        const NeuralLayer& b = other.layers[k];
        // Exact comparison without tolerance: one differing weight is enough.
        if (a.inputs != b.inputs || a.units != b.units || a.weights != b.weights ||
            a.biases != b.biases)
            return false;
    }
    return true;
}
