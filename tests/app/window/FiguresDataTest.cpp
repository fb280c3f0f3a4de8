#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/window/FiguresData.h"

namespace {

TEST(FiguresData, NiceCeilingIsOneTwoOrFiveTimesAPowerOfTen) {
    const std::pair<double, double> cases[] = {
        {0.0, 1.0},    {-3.0, 1.0},   {std::nan(""), 1.0}, {1.0, 1.0},      {1.01, 2.0},
        {2.0, 2.0},    {2.5, 5.0},    {7.0, 10.0},         {10.0, 10.0},    {11.0, 20.0},
        {0.3, 0.5},    {0.02, 0.02},  {499.0, 500.0},      {501.0, 1000.0}, {12345.0, 20000.0},
    };
    for (auto [value, ceiling] : cases) EXPECT_DOUBLE_EQ(niceCeiling(value), ceiling) << value;
}

TEST(FiguresData, RatesBetweenTwoMeterReadings) {
    StepMeter meter;
    const StepMeter::Reading start = meter.read();
    for (int i = 0; i < 200; ++i) meter.add(std::chrono::microseconds(50));
    const StepMeter::Reading end = meter.read();
    EXPECT_EQ(end.steps, 200u);
    const StepRates rates = stepRates(start, end, 0.5);
    EXPECT_DOUBLE_EQ(rates.stepsPerSecond, 400.0);
    EXPECT_DOUBLE_EQ(rates.microsecondsPerStep, 50.0);
    // No step in between (step by step): the cost is unknown, not zero.
    const StepRates idle = stepRates(end, end, 0.25);
    EXPECT_EQ(idle.stepsPerSecond, 0.0);
    EXPECT_TRUE(std::isnan(idle.microsecondsPerStep));
    EXPECT_EQ(readoutText(idle, StepStatistics{3, 2, 1}),
              "0 steps/s, – µs, 3 contacts, group 2, 1 fall-backs");
    EXPECT_EQ(readoutText(stepRates(start, end, 0.25), StepStatistics{12, 5, 0}),
              "800 steps/s, 50 µs, 12 contacts, group 5, 0 fall-backs");
    EXPECT_EQ(readoutText(stepRates(start, end, 0.25), StepStatistics{12, 5, 0, 2}),
              "800 steps/s, 50 µs, 12 contacts, group 5, 0 fall-backs, 2 threads");
}

// The read-out's rate comes from the newest reading at least a second old. A
// sampler that ran late (its last reading more than a second ago) once found
// no base but the newest reading and showed "0 steps/s" at "Maximum speed".
TEST(FiguresData, RecentRatesSpanTheLastSecondEvenWhenTheSamplerRunsLate) {
    RecentRates rates;
    EXPECT_EQ(rates.lastSecond().stepsPerSecond, 0.0);
    std::uint64_t steps = 0;
    auto reading = [&steps](std::uint64_t more) {
        steps += more;
        return StepMeter::Reading{steps, static_cast<std::int64_t>(steps) * 1000};
    };
    rates.add(0.0, reading(0));
    EXPECT_EQ(rates.lastSecond().stepsPerSecond, 0.0);
    // On time, four times a second at 100 steps a sample: 400 steps/s over a second.
    for (int i = 1; i <= 8; ++i) rates.add(0.25 * i, reading(100));
    EXPECT_DOUBLE_EQ(rates.lastSecond().stepsPerSecond, 400.0);
    EXPECT_DOUBLE_EQ(rates.lastSecond().microsecondsPerStep, 1.0);
    // Late: 3000 steps in the 1.5 s since the last sample.
    rates.add(3.5, reading(3000));
    EXPECT_DOUBLE_EQ(rates.lastSecond().stepsPerSecond, 2000.0);
    EXPECT_DOUBLE_EQ(rates.lastSecond().microsecondsPerStep, 1.0);
}

FiguresSample sampleAt(double time, int contacts, int creatures = 1) {
    FiguresSample s;
    s.time = time;
    s.contacts = contacts;
    s.microsecondsPerStep = contacts;
    s.creatures = creatures;
    s.outputs.assign(static_cast<std::size_t>(5 * creatures), 0.5f);
    return s;
}

TEST(FiguresData, HistoryKeepsItsSpanAndStartsAfreshForAnotherWorld) {
    FiguresHistory history(10.0);
    for (int t = 0; t <= 20; ++t) history.add(sampleAt(t, t));
    ASSERT_EQ(history.all().size(), 11u);  // 10 .. 20, both ends kept
    EXPECT_EQ(history.all().front().time, 10.0);
    EXPECT_EQ(history.all().back().time, 20.0);
    // Another creature count: the old lines belong to other creatures.
    history.add(sampleAt(21, 0, 3));
    ASSERT_EQ(history.all().size(), 1u);
    EXPECT_EQ(history.all().front().creatures, 3);
}

TEST(FiguresData, LineRunsFromTheSpanAgoAtTheLeftToNowAtTheRight) {
    FiguresHistory history(10.0);
    const PlotArea area{50.0, 20.0, 200.0, 100.0};
    EXPECT_TRUE(plotLine(history, area, 10.0, [](const FiguresSample& s) { return double(s.contacts); }).empty());
    history.add(sampleAt(100.0, 0));
    history.add(sampleAt(105.0, 5));
    FiguresSample gap = sampleAt(107.5, 0);
    gap.microsecondsPerStep = std::nan("");
    history.add(gap);
    history.add(sampleAt(110.0, 10));

    const auto contacts =
        plotLine(history, area, 10.0, [](const FiguresSample& s) { return double(s.contacts); });
    ASSERT_EQ(contacts.size(), 1u);
    ASSERT_EQ(contacts[0].size(), 4u);
    const double expected[][2] = {{50.0, 120.0}, {150.0, 70.0}, {200.0, 120.0}, {250.0, 20.0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(contacts[0][i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(contacts[0][i].y, expected[i][1]) << i;
    }
    // An unknown value breaks the line instead of drawing it at 0.
    const auto cost = plotLine(history, area, 10.0, [](const FiguresSample& s) { return s.microsecondsPerStep; });
    ASSERT_EQ(cost.size(), 2u);
    EXPECT_EQ(cost[0].size(), 2u);
    EXPECT_EQ(cost[1].size(), 1u);
    EXPECT_DOUBLE_EQ(cost[1][0].y, 20.0);
}

}  // namespace
