/*
 * Checks a controller whose outputs are written from outside: setOutputs clamps each value to
 * 0..1, and step leaves both outputs and inputs alone. A call with the wrong number of values, or
 * with a NaN among them, must throw and leave the earlier outputs standing. Outputs start at zero.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "dynamics/ExternalController.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(ExternalControllerTest, OutputsAreSetClampedAndKeptAcrossSteps) {
    ExternalController controller(3, 5);
    EXPECT_EQ(controller.outputs, std::vector<float>(5, 0.0f));
    // The temporary vector lives to the end of the full expression, so the pointer stays valid
    // through the call. Infinities clamp like other numbers.
    controller.setOutputs(std::vector<float>{-1.0f, 0.25f, 2.0f, inf, -inf}.data(), 5);
    const std::vector<float> expected{0.0f, 0.25f, 1.0f, 1.0f, 0.0f};
    EXPECT_EQ(controller.outputs, expected);
    controller.inputs = {0.5f, -3.0f, 7.0f};
    for (int i = 0; i < 3; ++i) controller.step();
    EXPECT_EQ(controller.outputs, expected);
    EXPECT_EQ(controller.inputs, (std::vector<float>{0.5f, -3.0f, 7.0f}));

    const std::vector<float> next{1.0f, 0.0f, 0.5f, 0.125f, 0.75f};
    controller.setOutputs(next.data(), next.size());
    EXPECT_EQ(controller.outputs, next);
}

TEST(ExternalControllerTest, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"no values", {}},
        {"one short", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"one too many", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {"NaN first", {nan, 0.2f, 0.3f, 0.4f, 0.5f}},
        {"NaN last, after values that would pass", {0.9f, 0.9f, 0.9f, 0.9f, nan}},
    };
    ExternalController controller(0, 5);
    // All lie within 0..1, so clamping keeps them, and they differ from the refused values: a
    // write begun before the last NaN was found would show 0.9 in place of 0.5.
    const std::vector<float> kept{0.5f, 0.25f, 0.0f, 1.0f, 0.75f};
    controller.setOutputs(kept.data(), kept.size());
    for (const Case& c : cases) {
        EXPECT_THROW(controller.setOutputs(c.values.data(), c.values.size()), std::invalid_argument) << c.what;
        EXPECT_EQ(controller.outputs, kept) << c.what;
    }
}

}  // namespace
