/*
 * Checks the random walk that drives controller outputs and the generator beneath it. The
 * generator's state is static and shared: building a RandomController seeds it and draws the
 * starting outputs, and later steps draw from wherever the sequence then stands. Sequences are
 * therefore repeatable only while nothing else seeds or draws in between, and several tests reseed
 * by hand to replay or compare the draws.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "dynamics/Controller.h"
#include "dynamics/RandomController.h"
#include "dynamics/RandomSource.h"

namespace {

// Returns steps + 1 entries, the first being the outputs from construction, so neighbouring
// entries differ by exactly one step.
std::vector<std::vector<float>> run(unsigned int seed, int steps) {
    RandomController controller(0, 5, seed);
    std::vector<std::vector<float>> history{controller.outputs};
    for (int i = 0; i < steps; ++i) {
        controller.step();
        history.push_back(controller.outputs);
    }
    return history;
}

TEST(RandomSourceTest, SeededSequenceIsTheFixedLinearCongruentialOne) {
    RandomSource::seed(1);
    EXPECT_EQ(RandomSource::next(), 41);
    EXPECT_EQ(RandomSource::next(), 18467);
    EXPECT_EQ(RandomSource::next(), 6334);
    RandomSource::seed(987654321u);
    for (int i = 0; i < 100000; ++i) {
        const int r = RandomSource::next();
        ASSERT_GE(r, 0);
        // Both ends are allowed: a draw may be 0 or maxValue itself.
        ASSERT_LE(r, RandomSource::maxValue);
    }
}

TEST(ControllerTest, BaseStartsAtZeroAndItsStepDoesNothing) {
    Controller controller(3, 2);
    EXPECT_EQ(controller.inputs, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(controller.outputs, (std::vector<float>{0.0f, 0.0f}));
    controller.step();
    EXPECT_EQ(controller.outputs, (std::vector<float>{0.0f, 0.0f}));
}

TEST(RandomControllerTest, OutputsWanderWithinTheUnitIntervalInSmallSteps) {
    const auto history = run(4242, 20000);
    bool reachedZero = false;
    bool reachedOne = false;
    for (std::size_t s = 0; s < history.size(); ++s) {
        for (std::size_t i = 0; i < 5; ++i) {
            const float v = history[s][i];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            // Exact comparison works because a clamped value is the bound itself, not something
            // near it.
            reachedZero |= v == 0.0f;
            reachedOne |= v == 1.0f;
            if (s > 0) {
                // The extra 1e-6 covers float rounding. Clamping can only shorten a move, since
                // the previous value already lies between 0 and 1.
                ASSERT_LE(std::abs(v - history[s - 1][i]), 0.05f + 1e-6f);
            }
        }
    }
    // Over 20000 steps a random walk of step 0.05 hits both clamps.
    EXPECT_TRUE(reachedZero);
    EXPECT_TRUE(reachedOne);
}

TEST(RandomControllerTest, SameSeedSameSequenceOtherSeedOtherSequence) {
    // Each run reseeds on construction and finishes before the other starts, so the order in which
    // the two arguments are evaluated does not matter.
    EXPECT_EQ(run(77, 500), run(77, 500));
    EXPECT_NE(run(77, 500), run(78, 500));
}

TEST(RandomControllerTest, InitialOutputsComeFromTheSeededGenerator) {
    RandomController controller(2, 3, 99);
    // Reseeding after construction replays the constructor's draws. The match shows one draw per
    // output, in index order, scaled to 0..1, with the two inputs using up none.
    RandomSource::seed(99);
    for (float v : controller.outputs)
        EXPECT_EQ(v, static_cast<float>(RandomSource::next()) * (1.0f / 32767.0f));
    EXPECT_EQ(controller.inputs.size(), 2u);
}

TEST(RandomControllerTest, ControllersShareOneGenerator) {
    // Seeding with the same value twice gives the same start; stepping then
    // interleaves the draws, so the two drift apart.
    RandomController first(0, 5, 31);
    RandomController second(0, 5, 31);
    EXPECT_EQ(first.outputs, second.outputs);
    // This step takes the draws that follow the starting outputs of second; second.step() then
    // continues further along the same sequence.
    first.step();
    second.step();
    EXPECT_NE(first.outputs, second.outputs);
}

TEST(RandomControllerTest, NoOutputsDrawNothing) {
    RandomController empty(0, 0, 5);
    const int expected = [] {
        RandomSource::seed(5);
        return RandomSource::next();
    }();
    RandomSource::seed(5);
    // If this step drew a number, the next call would return the second value of the sequence
    // instead of the first.
    empty.step();
    EXPECT_EQ(RandomSource::next(), expected);
}

TEST(RandomControllerTest, SeedZeroSeedsFromTheClock) {
    // Two controllers built within the same second start alike; retry if the
    // clock ticked over between them.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        RandomController a(0, 5, 0);
        RandomController b(0, 5, 0);
        // An unchanged clock means both constructors read the same second, which also makes before
        // the seed they used.
        if (std::time(nullptr) != before) continue;
        EXPECT_EQ(a.outputs, b.outputs);
        RandomController seeded(0, 5, static_cast<unsigned int>(before));
        EXPECT_EQ(a.outputs, seeded.outputs);
        return;
    }
    GTEST_SKIP() << "the clock kept ticking over";
}

}  // namespace
