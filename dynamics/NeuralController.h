#pragma once

#include <vector>

#include "dynamics/Controller.h"

// One fully connected layer: units outputs from inputs values. weights holds
// units rows of inputs weights each (row u: the weights into unit u), biases
// one per unit.
struct NeuralLayer {
    unsigned int inputs = 0;
    unsigned int units = 0;
    std::vector<float> weights;
    std::vector<float> biases;
};

// A small network from the inputs to the outputs: one or two hidden layers of
// tanh units, then an output layer of sigmoid units, so every output lies in
// [0, 1]. tanh is a rational approximation within 4e-7 of the true one, and
// every unit's sum is taken in the order bias, input 0, input 1, ... in single
// precision, so a network gives the same outputs in every build, with or
// without AVX. With recurrence the previous outputs follow the inputs as further
// network inputs. The outputs start as the network's answer to all-zero inputs.
//
// Among the first sparseInputs() inputs, four that are all exactly +0 (the
// touch readings of a ball that touches nothing) are passed over instead of
// adding their 0 · w, when every weight of the first layer is finite (0 · ∞
// would be NaN). A unit's sum then differs at most in the sign of an exact
// zero, which tanh keeps and a finite weight carries on as another zero, and
// the sigmoid maps either zero to the same 0.5: the outputs are the same bits.
class NeuralController : public Controller {
public:
    // layers: the hidden layers (one or two) then the output layer. The first
    // takes inputCount values (plus outputCount when recurrent), each takes
    // what the one before gives, the last gives outputCount. Throws
    // std::invalid_argument naming the first mismatch.
    NeuralController(unsigned int inputCount, unsigned int outputCount, std::vector<NeuralLayer> layers,
                     bool recurrent);

    void step() override;
    // Only the first count inputs (at most inputCount) are looked at for
    // zeros, four at a time; the rest are added as they are, sparing dense
    // inputs the check. All of them unless told otherwise.
    void setSparseInputs(unsigned int count) override;
    unsigned int sparseInputs() const { return sparse; }

    const std::vector<NeuralLayer>& layers() const { return net; }
    bool recurrent() const { return feedback; }
    // Whether the sums go eight lanes at a time (AVX, on by default where the
    // processor has it) or four: the outputs are the same bits either way,
    // which a test checks by turning them off. Stays off without AVX.
    void setWideLanes(bool on);
    bool wideLanes() const { return wide; }

private:
    void forward();

    std::vector<NeuralLayer> net;
    bool feedback;
    bool wide = false;         // see setWideLanes
    bool skipZeros = false;    // every first-layer weight finite: zero inputs may be passed over
    unsigned int sparse;       // see setSparseInputs
    // Each layer's units padded with zero-weight units to a whole number of
    // eights: what one AVX register holds.
    std::vector<unsigned int> padded;
    // Each layer's weights input by input (row j: the weights of input j into
    // every unit, padded[k] of them), so that a layer adds one input's share
    // to four or eight units per instruction without reordering any unit's sum.
    std::vector<std::vector<float>> byInput;
    std::vector<std::vector<float>> biases;  // each layer's, padded alike
    std::vector<std::vector<float>> values;  // each layer's results, padded alike
};
