/*
 * Compares a controller that ignores its inputs and drives each output with a sine wave of its own
 * against values known in advance. Construction gives the output at time zero and each step moves
 * time on by a fixed number of seconds. Results are clamped to 0..1, and a wave that works out to
 * NaN must read as 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dynamics/OscillatorController.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double halfPi = 1.5707963267948966;

struct Case {
    const char* what;
    // The four numbers are offset, amplitude, frequency in cycles per second and phase in radians.
    OscillatorOutput wave;
    double stepSeconds;
    // Entry k is offset + amplitude * sin(2π * frequency * k * stepSeconds + phase), clamped. For
    // the small swing at k = 1 the angle is 2π * 2 * 0.125, a quarter turn, giving 0.5 + 0.25 =
    // 0.75. An infinite frequency already gives 0 at k = 0, because infinity times zero is NaN,
    // whereas an infinite offset is an ordinary clamp to 1 or 0.
    std::vector<float> expected;  // the output at construction, then after each step
};

// Steps of a quarter period land on the sine's 0, 1, 0, −1.
const Case cases[] = {
    {"full swing, quarter periods", {0.5, 0.5, 1.0, 0.0}, 0.25, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
    {"clamped at 1 and 0", {0.5, 1.0, 1.0, 0.0}, 0.25, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
    {"small swing", {0.5, 0.25, 2.0, 0.0}, 0.125, {0.5f, 0.75f, 0.5f, 0.25f}},
    {"phase a quarter turn on", {0.5, 0.5, 1.0, halfPi}, 0.25, {1.0f, 0.5f, 0.0f, 0.5f}},
    {"offset alone", {0.3, 0.0, 7.0, 1.0}, 0.1, {0.3f, 0.3f, 0.3f}},
    {"offset above 1", {1.5, 0.2, 1.0, 0.0}, 0.25, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"offset below 0", {-0.5, 0.4, 1.0, 0.0}, 0.25, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"negative amplitude", {0.5, -0.5, 1.0, 0.0}, 0.25, {0.5f, 0.0f, 0.5f, 1.0f}},
    {"slow step, 3 s period", {0.5, 0.5, 1.0 / 3.0, 0.0}, 0.75, {0.5f, 1.0f, 0.5f, 0.0f}},
    {"NaN offset", {nan, 0.5, 1.0, 0.0}, 0.25, {0.0f, 0.0f, 0.0f}},
    {"NaN amplitude", {0.5, nan, 1.0, 0.0}, 0.25, {0.0f, 0.0f, 0.0f}},
    {"NaN frequency", {0.5, 0.5, nan, 0.0}, 0.25, {0.0f, 0.0f, 0.0f}},
    {"NaN phase", {0.5, 0.5, 1.0, nan}, 0.25, {0.0f, 0.0f, 0.0f}},
    {"infinite frequency", {0.5, 0.5, inf, 0.0}, 0.25, {0.0f, 0.0f, 0.0f}},
    {"infinite phase", {0.5, 0.5, 1.0, inf}, 0.25, {0.0f, 0.0f}},
    {"NaN step", {0.5, 0.5, 1.0, 0.0}, nan, {0.0f, 0.0f}},
    {"infinite offset", {inf, 0.5, 1.0, 0.0}, 0.25, {1.0f, 1.0f}},
    {"minus infinite offset", {-inf, 0.5, 1.0, 0.0}, 0.25, {0.0f, 0.0f}},
};

TEST(OscillatorControllerTest, OutputsAtKnownTimes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OscillatorController oscillator(3, {c.wave}, c.stepSeconds);
        ASSERT_EQ(oscillator.outputs.size(), 1u);
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            // The first pass reads the output left by the constructor, so the step is skipped
            // there.
            if (k > 0) oscillator.step();
            const float out = oscillator.outputs[0];
            EXPECT_FALSE(std::isnan(out)) << "step " << k;
            EXPECT_NEAR(out, c.expected[k], 1e-6) << "step " << k;
            EXPECT_GE(out, 0.0f);
            EXPECT_LE(out, 1.0f);
        }
    }
}

TEST(OscillatorControllerTest, EachOutputFollowsItsOwnWaveAndIgnoresTheInputs) {
    // Four inputs against three waves show that the output count follows the list of waves and not
    // the inputs.
    OscillatorController oscillator(4, {{0.5, 0.5, 1.0, 0.0}, {0.5, 0.5, 1.0, halfPi}, {0.2, 0.0, 0.0, 0.0}}, 0.25);
    ASSERT_EQ(oscillator.inputCount, 4u);
    ASSERT_EQ(oscillator.outputCount, 3u);
    oscillator.inputs = {1e30f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    oscillator.step();
    // One step is a quarter period: the first wave reaches its peak, the second, begun a quarter
    // turn on, is back at its offset, and the third has no amplitude and stays at 0.2.
    EXPECT_NEAR(oscillator.outputs[0], 1.0f, 1e-6);
    EXPECT_NEAR(oscillator.outputs[1], 0.5f, 1e-6);
    EXPECT_NEAR(oscillator.outputs[2], 0.2f, 1e-7);
}

}  // namespace
