/*
 * Turns cumulative meter readings into rates, text and a bounded history. RecentRates picks the
 * two readings to compare and stepRates does the arithmetic; a cost of NaN stands for no steps and
 * is carried through to the text, which shows a dash.
 */
#include "app/window/FiguresData.h"

#include <cmath>
#include <cstdio>
#include <limits>

StepRates stepRates(const StepMeter::Reading& before, const StepMeter::Reading& after, double seconds) {
    StepRates rates;
    // Example: 500 more steps and 28,000,000 more nanoseconds in 0.25 s give 2000 steps per second
    // and 56 µs per step.
    const std::uint64_t steps = after.steps - before.steps;
    rates.stepsPerSecond = seconds > 0.0 ? static_cast<double>(steps) / seconds : 0.0;
    rates.microsecondsPerStep = steps > 0
                                    ? static_cast<double>(after.nanoseconds - before.nanoseconds) / 1000.0 /
                                          static_cast<double>(steps)
                                    : std::numeric_limits<double>::quiet_NaN();
    return rates;
}

void RecentRates::add(double now, const StepMeter::Reading& reading) {
    // The front goes once its successor is a second old too. With readings at 0, 0.4, 0.9 and 1.5,
    // the last one drops 0 and keeps 0.4 as the base.
    readings.emplace_back(now, reading);
    while (readings.size() > 2 && now - readings[1].first >= 1.0) readings.pop_front();
}

StepRates RecentRates::lastSecond() const {
    if (readings.size() < 2) return stepRates({}, {}, 0.0);
    const auto& [then, before] = readings.front();
    const auto& [now, after] = readings.back();
    return stepRates(before, after, now - then);
}

std::string readoutText(const StepRates& rates, const StepStatistics& statistics) {
    char cost[32];
    if (std::isnan(rates.microsecondsPerStep))
        std::snprintf(cost, sizeof cost, "– µs");
    else
        std::snprintf(cost, sizeof cost, "%.0f µs", rates.microsecondsPerStep);
    char line[192];
    std::snprintf(line, sizeof line, "%.0f steps/s, %s, %d contacts, group %d, %ld fall-backs",
                  rates.stepsPerSecond, cost, statistics.contacts, statistics.largestGroup,
                  statistics.fallBacks);
    std::string text = line;
    // One thread is the usual step, which the read-out does not mention.
    if (statistics.threads > 1) text += ", " + std::to_string(statistics.threads) + " threads";
    return text;
}

std::string longStepText(double seconds) {
    char line[96];
    // Floored first, since %.0f alone would round 59.6 up to 60.
    std::snprintf(line, sizeof line, "a long step is under way: %.0f s so far", std::floor(seconds));
    return line;
}

void FiguresHistory::add(FiguresSample sample) {
    if (!samples.empty() && samples.back().creatures != sample.creatures) samples.clear();
    samples.push_back(std::move(sample));
    const double oldest = samples.back().time - span;
    while (samples.front().time < oldest) samples.pop_front();
}

double niceCeiling(double value) {
    // Written as a negation so that NaN also ends here.
    if (!(value > 0.0)) return 1.0;
    // For 37 the power is 10, and of 10, 20, 50 and 100 the first that reaches 37 is 50.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        // A little tolerance, so that 2 · 10^k computed inexactly stays 2 · 10^k.
        if (value <= factor * power * (1.0 + 1e-12)) return factor * power;
    }
    return 10.0 * power;
}
