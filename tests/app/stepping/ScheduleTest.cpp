#include <gtest/gtest.h>

#include "app/stepping/Schedule.h"

namespace {

TEST(Schedule, FrameIntervalIsIntegerDivisionOfASecond) {
    const std::pair<int, int> cases[] = {{30, 33},  {60, 16},  {90, 11},
                                         {1, 1000}, {0, 1000}, {-5, 1000}};
    for (auto [fps, interval] : cases) EXPECT_EQ(frameIntervalFor(fps), interval) << fps << " fps";
}

TEST(Schedule, SleepsOnlyForALeadOfMoreThanFiveMilliseconds) {
    struct Case {
        float simulatedTime;
        long elapsed;
        long sleep;
    };
    const Case cases[] = {
        {0.0f, 0, 0},        // on schedule
        {0.02f, 0, 20},      // one step ahead at factor 1
        {0.02f, 15, 0},      // 5 ms ahead: not worth a sleep
        {0.02f, 14, 6},      // 6 ms ahead
        {0.02f, 30, 0},      // behind: nothing waits, nothing is skipped
        {0.0209f, 0, 20},    // the target is truncated to whole milliseconds
        {0.2f, 0, 200},      // one step at factor 0.1
        {100.0f, 99990, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scheduleSleep(c.simulatedTime, c.elapsed), c.sleep)
            << "simulated " << c.simulatedTime << " s, elapsed " << c.elapsed << " ms";
    }
}

TEST(Schedule, RestartsAfterOneHundredSeconds) {
    EXPECT_FALSE(scheduleRestartDue(0));
    EXPECT_FALSE(scheduleRestartDue(100000));
    EXPECT_TRUE(scheduleRestartDue(100001));
}

TEST(Schedule, EachStepOwesTimeStepOverTimeFactor) {
    EXPECT_FLOAT_EQ(advanceSimulatedTime(0.0f, 0.02, 1.0f), 0.02f);
    EXPECT_FLOAT_EQ(advanceSimulatedTime(0.0f, 0.02, 0.1f), 0.2f);
    EXPECT_FLOAT_EQ(advanceSimulatedTime(0.0f, 0.02, 1000.0f), 0.00002f);
    // Fifty steps at factor 1 owe one real second.
    float owed = 0.0f;
    for (int i = 0; i < 50; ++i) owed = advanceSimulatedTime(owed, 0.02, 1.0f);
    EXPECT_NEAR(owed, 1.0f, 1e-5f);
}

}  // namespace
