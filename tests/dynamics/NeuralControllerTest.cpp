/*
 * Holds a small neural network to answers worked out independently in double, with tanh in the
 * hidden layers and a sigmoid on the outputs. Controllers are built from a list of layers, fed
 * through inputs, advanced with step and read from outputs; a recurrent one also takes its
 * previous outputs as extra inputs to the first layer. Two tests run a pair of controllers with
 * the same layers side by side, differing in lane width or in the skipping of zeros, and demand
 * matching outputs. The last test builds layer lists that do not fit together and looks in the
 * exception's message for what was wrong.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamics/NeuralController.h"

namespace {

// Worked in double, so the reference's own rounding stays far below the tolerances of 1e-6 and
// 2e-6.
double sigmoid(double s) { return 1.0 / (1.0 + std::exp(-s)); }

// Small networks whose answers are written out below, term by term. The
// weights are not symmetric, so a transposed matrix gives other numbers.
NeuralLayer hiddenOfTwo() { return {2, 2, {0.5f, -1.0f, 2.0f, 0.25f}, {0.2f, -0.3f}}; }

// A network together with a closed formula for its outputs. The formula keeps no state: the caller
// passes the previous outputs in, so one function serves the start and the later steps alike.
struct NetCase {
    const char* what;
    unsigned int inputs;
    unsigned int outputs;
    std::vector<NeuralLayer> layers;
    // When true, the first layer must be inputs + outputs wide, with the feedback columns after
    // the input columns. One input and one output make a first layer of two columns.
    bool recurrent;
    // The outputs for inputs x after outputs prev (all zero at the start).
    std::function<std::vector<double>(const std::vector<double>& x, const std::vector<double>& prev)> answer;
};

// The order of the cases matters, because the NaN test picks the recurrent one-hidden-layer
// network by its index, 2.
std::vector<NetCase> netCases() {
    return {
        {"one hidden layer",
         2, 2,
         {hiddenOfTwo(), {2, 2, {1.0f, -2.0f, 0.5f, 0.75f}, {0.1f, -0.2f}}},
         false,
         [](const std::vector<double>& x, const std::vector<double>&) {
             // Weights are stored unit by unit: unit 0 takes the first two, 0.5 and -1, and unit 1
             // the next two, 2 and 0.25. For x = (0.4, -0.7) the sums are 0.2 + 0.7 + 0.2 = 1.1
             // here and 0.8 - 0.175 - 0.3 = 0.325 for h1.
             const double h0 = std::tanh(0.5 * x[0] - x[1] + 0.2);
             const double h1 = std::tanh(2.0 * x[0] + 0.25 * x[1] - 0.3);
             return std::vector<double>{sigmoid(h0 - 2.0 * h1 + 0.1), sigmoid(0.5 * h0 + 0.75 * h1 - 0.2)};
         }},
        {"two hidden layers",
         2, 2,
         {hiddenOfTwo(), {2, 1, {1.5f, -0.5f}, {0.05f}}, {1, 2, {2.0f, -1.0f}, {0.0f, 0.3f}}},
         false,
         [](const std::vector<double>& x, const std::vector<double>&) {
             const double h0 = std::tanh(0.5 * x[0] - x[1] + 0.2);
             const double h1 = std::tanh(2.0 * x[0] + 0.25 * x[1] - 0.3);
             // The middle layer narrows to a single unit, so both outputs depend on g alone, with
             // weights 2 and -1. The first output's bias is 0 and drops out of its formula.
             const double g = std::tanh(1.5 * h0 - 0.5 * h1 + 0.05);
             return std::vector<double>{sigmoid(2.0 * g), sigmoid(-g + 0.3)};
         }},
        {"recurrent, one hidden layer",
         1, 1,
         {{2, 2, {1.0f, 0.5f, -0.5f, 2.0f}, {0.0f, 0.1f}}, {2, 1, {1.0f, -1.0f}, {0.2f}}},
         true,
         [](const std::vector<double>& x, const std::vector<double>& prev) {
             // The second column of each row multiplies the feedback: row 0 is {1, 0.5}, so x[0]
             // has weight 1 and the previous output 0.5. On zero feedback the term vanishes, which
             // is the state at construction.
             const double h0 = std::tanh(x[0] + 0.5 * prev[0]);
             const double h1 = std::tanh(-0.5 * x[0] + 2.0 * prev[0] + 0.1);
             return std::vector<double>{sigmoid(h0 - h1 + 0.2)};
         }},
        {"recurrent, two hidden layers",
         1, 1,
         {{2, 2, {1.0f, 0.5f, -0.5f, 2.0f}, {0.0f, 0.1f}}, {2, 1, {-1.0f, 3.0f}, {0.0f}}, {1, 1, {-2.0f}, {0.5f}}},
         true,
         [](const std::vector<double>& x, const std::vector<double>& prev) {
             const double h0 = std::tanh(x[0] + 0.5 * prev[0]);
             const double h1 = std::tanh(-0.5 * x[0] + 2.0 * prev[0] + 0.1);
             return std::vector<double>{sigmoid(-2.0 * std::tanh(-h0 + 3.0 * h1) + 0.5)};
         }},
    };
}

// A fatal size mismatch returns from this helper before the loop can index past the shorter
// vector. It does not end the calling test, which goes on to its next statement.
void expectOutputs(const std::vector<float>& actual, const std::vector<double>& expected, const std::string& when) {
    ASSERT_EQ(actual.size(), expected.size()) << when;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << when << ", output " << i;
}

TEST(NeuralControllerTest, OutputsAreTheNetworksAnswerStepByStep) {
    // Rows hold two values, the largest input count among the cases; one-input networks take the
    // first value of a row. The closing row of zeros leaves a recurrent network with its feedback
    // as the one thing that can move its answer.
    const std::vector<std::vector<double>> inputSequence{{0.4, -0.7}, {-0.3, 0.9}, {1.5, 0.2}, {0.0, 0.0}};
    for (const NetCase& c : netCases()) {
        SCOPED_TRACE(c.what);
        NeuralController net(c.inputs, c.outputs, c.layers, c.recurrent);
        EXPECT_EQ(net.recurrent(), c.recurrent);
        // Before any step: the answer to all-zero inputs (and all-zero feedback).
        expectOutputs(net.outputs, c.answer(std::vector<double>(c.inputs, 0.0), std::vector<double>(c.outputs, 0.0)),
                      "at the start");
        for (std::size_t s = 0; s < inputSequence.size(); ++s) {
            const std::vector<double> x(inputSequence[s].begin(), inputSequence[s].begin() + c.inputs);
            for (std::size_t i = 0; i < x.size(); ++i) net.inputs[i] = static_cast<float>(x[i]);
            // Taken from the controller after the conversion to float, so the comparison after the
            // step is exact.
            const std::vector<float> given = net.inputs;
            // The feedback is the outputs of the step before, as the network gave them.
            const std::vector<double> before(net.outputs.begin(), net.outputs.end());
            // The old outputs have to be copied before this call, which replaces them. The formula
            // then gets the rounded floats the network really fed back, and errors from earlier
            // steps do not pile up in the comparison.
            net.step();
            EXPECT_EQ(net.inputs, given) << "a step reads the inputs, never writes them";
            expectOutputs(net.outputs, c.answer(x, before), "after step " + std::to_string(s + 1));
        }
    }
}

TEST(NeuralControllerTest, ANaNInputGivesZeroOutputsAndDoesNotStayInTheFeedback) {
    // One input, one output and feedback, so a NaN kept in the output would reach the next step's
    // sums.
    const NetCase c = netCases()[2];
    NeuralController net(c.inputs, c.outputs, c.layers, c.recurrent);
    net.inputs[0] = std::numeric_limits<float>::quiet_NaN();
    net.step();
    // Exact equality is meant: a sigmoid of a moderate sum is above 0, so this zero is a
    // replacement for the NaN and not a computed answer.
    EXPECT_EQ(net.outputs, std::vector<float>{0.0f});
    net.inputs[0] = 0.25f;
    net.step();
    // Zero feedback is expected, as at the start: h0 = tanh(0.25), h1 = tanh(-0.125 + 0.1), and
    // the output is the sigmoid of about 0.47, near 0.615.
    expectOutputs(net.outputs, c.answer({0.25}, {0.0}), "after a NaN");
    // Infinite inputs saturate the units instead of giving NaN.
    net.inputs[0] = std::numeric_limits<float>::infinity();
    // The input's weights are 1 and -0.5, so the hidden units go to 1 and -1 and the output sum is
    // 1 + 1 + 0.2 = 2.2. Its sigmoid is about 0.90, strictly between the bounds checked below.
    net.step();
    EXPECT_FALSE(std::isnan(net.outputs[0]));
    EXPECT_GT(net.outputs[0], 0.0f);
    EXPECT_LT(net.outputs[0], 1.0f);
}

// Every width from 1 to 13 units and 1 to 9 inputs, so that the network's
// blocks of four and sixteen units and its padding are each met, against a
// plain sum written out for one output of one hidden layer.
TEST(NeuralControllerTest, EveryWidthGivesThePlainSum) {
    // A fixed seed makes the draws repeat from run to run, so a failing width can be met again.
    // Adding or moving a draw changes the numbers that follow it.
    unsigned int seed = 1;
    // Unsigned arithmetic wraps without undefined behaviour. The remainder runs from 0 to 2000,
    // which maps to -1..1 in steps of 0.001: 0 gives -1, 1000 gives 0 and 2000 gives 1.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 16) % 2001) / 1000.0f - 1.0f;
    };
    for (unsigned int inputs = 1; inputs <= 9; ++inputs) {
        for (unsigned int units = 1; units <= 13; ++units) {
            NeuralLayer hidden{inputs, units, std::vector<float>(inputs * units), std::vector<float>(units)};
            NeuralLayer out{units, 1, std::vector<float>(units), {next()}};
            for (float& w : hidden.weights) w = next();
            for (float& b : hidden.biases) b = next();
            for (float& w : out.weights) w = next();
            NeuralController net(inputs, 1, {hidden, out}, false);
            // Inputs spread over -3..3, wider than the weights, so that tanh is met in its curved
            // part as well as near zero.
            for (float& v : net.inputs) v = 3.0f * next();
            net.step();
            // The reference reads the same float weights and inputs as the network but sums in
            // double, starting from the output bias. A unit's weights begin at u * inputs: with 3
            // inputs, unit 2 uses weights 6, 7 and 8.
            double sum = out.biases[0];
            for (unsigned int u = 0; u < units; ++u) {
                double s = hidden.biases[u];
                for (unsigned int j = 0; j < inputs; ++j) s += double(hidden.weights[u * inputs + j]) * net.inputs[j];
                sum += out.weights[u] * std::tanh(s);
            }
            EXPECT_NEAR(net.outputs[0], sigmoid(sum), 2e-6) << inputs << " inputs, " << units << " units";
        }
    }
}

TEST(NeuralControllerTest, EightLanesAndFourGiveTheSameBits) {
    // Widths around the blocks of four, eight and thirty-two units, one and
    // two hidden layers, with and without feedback.
    struct Shape {
        // A second width of 0 means there is no second hidden layer.
        unsigned int inputs, first, second, outputs;
        bool recurrent;
    };
    const Shape shapes[] = {{50, 64, 0, 5, false}, {83, 33, 0, 5, true}, {7, 9, 13, 3, false},
                            {3, 40, 5, 1, true},   {1, 1, 0, 1, false},  {12, 31, 30, 7, true}};
    unsigned int seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 16) % 2001) / 1000.0f - 1.0f;
    };
    for (const Shape& s : shapes) {
        std::vector<NeuralLayer> layers;
        // The first layer also takes the feedback: 83 inputs and 5 outputs make it 88 wide.
        unsigned int width = s.inputs + (s.recurrent ? s.outputs : 0);
        // Builds the layers front to back. The shape {83, 33, 0, 5} with feedback becomes 88 to 33
        // and 33 to 5, the zero being skipped.
        for (unsigned int units : {s.first, s.second, s.outputs}) {
            if (units == 0) continue;
            NeuralLayer l{width, units, std::vector<float>(width * units), std::vector<float>(units)};
            for (float& w : l.weights) w = next();
            for (float& b : l.biases) b = next();
            layers.push_back(l);
            // A layer's units are the next one's inputs; without this the constructor would refuse
            // the list.
            width = units;
        }
        NeuralController wide(s.inputs, s.outputs, layers, s.recurrent);
        NeuralController narrow(s.inputs, s.outputs, layers, s.recurrent);
        // Without the wide path there is nothing to compare. The skip returns from the whole test,
        // not just from this shape.
        if (!wide.wideLanes()) GTEST_SKIP() << "this processor has no AVX";
        narrow.setWideLanes(false);
        ASSERT_FALSE(narrow.wideLanes());
        ASSERT_EQ(wide.outputs, narrow.outputs);
        // Both controllers keep their own outputs, so in a recurrent shape a difference of one bit
        // is fed back and can grow over the steps.
        for (int step = 0; step < 30; ++step) {
            for (float& v : wide.inputs) v = 4.0f * next();
            // Copied, not drawn again: further calls to next would give this controller other
            // inputs.
            narrow.inputs = wide.inputs;
            wide.step();
            narrow.step();
            ASSERT_EQ(wide.outputs, narrow.outputs) << s.inputs << " inputs, " << s.first << " units, step " << step;
        }
    }
}

// Inputs that are exactly 0 are passed over, four at a time, among the ones
// a controller is told are sparse; told none, it adds every input. Both must
// give the same bits, also where a sum is an exact zero whose sign the
// passing over may change, and a network with an infinite weight (0 · inf is
// NaN) must add every input.
TEST(NeuralControllerTest, PassingOverZeroInputsGivesTheDenseBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Shape {
        unsigned int inputs, first, second, outputs;
        bool recurrent;
        bool infiniteWeight;
    };
    // The widths leave different remainders after groups of four: 13 is three groups and one input
    // over, 8 is two full groups, 9 is two and one over.
    const Shape shapes[] = {{13, 9, 0, 5, false, false}, {13, 64, 0, 5, true, false}, {8, 5, 3, 2, false, false},
                            {9, 4, 0, 3, false, true}};
    // Quads of +0, of -0, mixed, a lone nonzero, NaN and inf among zeros.
    const std::vector<std::vector<float>> inputSets{
        std::vector<float>(13, 0.0f),
        std::vector<float>(13, -0.0f),
        {0.0f, 0.0f, 0.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.5f},
        {0.25f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, nan, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, inf, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.3f, -0.7f, 1.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, -2.0f, 0.0f, 0.0f, 0.9f},
    };
    unsigned int seed = 11;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 16) % 2001) / 1000.0f - 1.0f;
    };
    // Compares floats as raw words. With == the values 0 and -0 would count as equal and a NaN
    // would differ from itself; here the sign of a zero shows and identical NaNs match.
    auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    for (const Shape& s : shapes) {
        std::vector<NeuralLayer> layers;
        unsigned int width = s.inputs + (s.recurrent ? s.outputs : 0);
        for (unsigned int units : {s.first, s.second, s.outputs}) {
            if (units == 0) continue;
            NeuralLayer l{width, units, std::vector<float>(width * units), std::vector<float>(units)};
            for (float& w : l.weights) w = next();
            // Every bias -0 in the first layer: all-zero inputs then leave a
            // sum of -0 where the dense one is +0.
            for (float& b : l.biases) b = layers.empty() ? -0.0f : next();
            // Comes after the biases are filled, since layers.empty() above is what marks the
            // first layer.
            layers.push_back(l);
            width = units;
        }
        // This is unit 0's weight for the second input. When that input is 0 the dense product is
        // NaN, while passing over it would leave the unit's sum without it, and the two
        // controllers would part.
        if (s.infiniteWeight) layers[0].weights[1] = inf;
        for (bool wideLanes : {true, false}) {
            NeuralController sparse(s.inputs, s.outputs, layers, s.recurrent);
            NeuralController dense(s.inputs, s.outputs, layers, s.recurrent);
            sparse.setWideLanes(wideLanes);
            dense.setWideLanes(wideLanes);
            // The default covers the declared inputs and not the feedback columns, so a recurrent
            // shape of 13 inputs and 5 outputs reports 13, not 18.
            EXPECT_EQ(sparse.sparseInputs(), s.inputs) << "every input is looked at unless told otherwise";
            dense.setSparseInputs(0);
            ASSERT_EQ(bits(sparse.outputs), bits(dense.outputs));
            // The second round meets the same inputs with other feedback: the first set now
            // follows the last one instead of the starting outputs.
            for (int round = 0; round < 2; ++round) {
                for (std::size_t k = 0; k < inputSets.size(); ++k) {
                    const std::vector<float>& x = inputSets[k];
                    // The sets hold 13 values, the largest input count, and a narrower shape takes
                    // the front of each. The lone -1.5 at index 12 therefore reaches the shapes of
                    // 13 inputs, while those of 8 and 9 see all zeros.
                    std::copy(x.begin(), x.begin() + s.inputs, sparse.inputs.begin());
                    dense.inputs = sparse.inputs;
                    sparse.step();
                    dense.step();
                    ASSERT_EQ(bits(sparse.outputs), bits(dense.outputs))
                        << s.inputs << " inputs, " << s.first << " units, input set " << k << ", round " << round
                        << (wideLanes ? ", eight lanes" : ", four lanes");
                }
            }
        }
    }
}

struct RefusalCase {
    const char* what;
    unsigned int inputs;
    bool recurrent;
    std::vector<NeuralLayer> layers;
    // Layers are counted from 0 in the message, so "layer 1" is the second in the list.
    const char* named;  // what the message names
};

TEST(NeuralControllerTest, RefusesLayersThatDoNotFit) {
    // This layer and middle are well formed and fit a network of two inputs and two outputs, so a
    // refusal comes from the piece put beside them or from the number of layers.
    const NeuralLayer out{2, 2, {1.0f, -2.0f, 0.5f, 0.75f}, {0.1f, -0.2f}};
    const NeuralLayer middle{2, 2, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}};
    // Three weights are left where 2 inputs times 2 units need four; extraBias likewise holds
    // three biases for two units.
    NeuralLayer shortWeights = hiddenOfTwo();
    shortWeights.weights.pop_back();
    NeuralLayer extraBias = out;
    extraBias.biases.push_back(0.0f);
    // Consistent in itself, with 2 * 3 = 6 weights and 3 biases. It clashes with nothing but the
    // controller's output count of 2.
    const NeuralLayer threeOut{2, 3, std::vector<float>(6, 0.1f), std::vector<float>(3, 0.0f)};
    const NeuralLayer noUnits{2, 0, {}, {}};
    const NeuralLayer wideFirst{3, 2, std::vector<float>(6, 0.1f), {0.0f, 0.0f}};
    // Four columns are right for two inputs plus two fed-back outputs, so the same layer is
    // refused without feedback and accepted with it.
    const NeuralLayer recurrentFirst{4, 2, std::vector<float>(8, 0.1f), {0.0f, 0.0f}};

    const RefusalCase cases[] = {
        {"an output layer alone", 2, false, {out}, "1 layers"},
        {"three hidden layers", 2, false, {middle, middle, middle, out}, "4 layers"},
        {"no layers", 2, false, {}, "0 layers"},
        {"first layer too wide", 2, false, {wideFirst, out}, "layer 0"},
        {"first layer without the feedback", 2, true, {hiddenOfTwo(), out}, "layer 0"},
        {"feedback where there is none", 2, false, {recurrentFirst, out}, "layer 0"},
        {"second hidden layer mismatched", 2, false, {hiddenOfTwo(), wideFirst, out}, "layer 1"},
        {"a hidden layer of no units", 2, false, {noUnits, out}, "layer 0"},
        {"a weight missing", 2, false, {shortWeights, out}, "layer 0"},
        {"a bias too many", 2, false, {hiddenOfTwo(), extraBias}, "layer 1"},
        {"three outputs for two", 2, false, {hiddenOfTwo(), threeOut}, "output layer"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            NeuralController net(c.inputs, 2, c.layers, c.recurrent);
            // Reached when the constructor returns instead of throwing. An exception of another
            // type is not caught here and fails the test through the framework.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // The same layers with the feedback's width pass.
    EXPECT_NO_THROW(NeuralController(2, 2, {recurrentFirst, out}, true));
}

}  // namespace
