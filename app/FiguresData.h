#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "world/StepStatistics.h"

// The toolkit-free half of the live figures: the stepping thread's meter, the
// rates worked out from two of its readings, the history the "Figures" window
// plots and the mapping of that history onto a plot. The window's half is
// FiguresFrame.

// Counts the steps the simulation thread takes and the time they take. The
// thread adds each step with two relaxed atomic additions and takes no lock;
// any thread may read. Steps and time are read separately, so a reading may
// be one step out, which a rate over a quarter of a second does not notice.
class StepMeter {
public:
    struct Reading {
        std::uint64_t steps = 0;
        std::int64_t nanoseconds = 0;  // spent in the steps
    };

    void add(std::chrono::steady_clock::duration spent) {
        nanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                              std::memory_order_relaxed);
        steps.fetch_add(1, std::memory_order_relaxed);
    }
    Reading read() const {
        return Reading{steps.load(std::memory_order_relaxed), nanoseconds.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<std::uint64_t> steps{0};
    std::atomic<std::int64_t> nanoseconds{0};
};

// Steps per second of real time and microseconds of computation per step
// between two meter readings `seconds` apart. Without a step in between the
// cost per step is unknown: NaN.
struct StepRates {
    double stepsPerSecond = 0.0;
    double microsecondsPerStep = 0.0;
};
StepRates stepRates(const StepMeter::Reading& before, const StepMeter::Reading& after, double seconds);

// The status bar's line, short enough for the window's width:
// "1234 steps/s, 56 µs, 12 contacts, group 5, 0 fall-backs", the µs being
// those of one step and the group the largest of coupled contacts.
std::string readoutText(const StepRates& rates, const StepStatistics& statistics);

// One moment of the figures.
struct FiguresSample {
    double time = 0.0;                 // seconds, on the sampler's clock
    int contacts = 0;
    double microsecondsPerStep = 0.0;  // NaN when no step was taken since the last sample
    int creatures = 0;
    std::vector<float> outputs;        // creature after creature, outputsPerCreature each
};

// The samples of the last `span` seconds, oldest first.
class FiguresHistory {
public:
    explicit FiguresHistory(double span = 60.0) : span(span) {}
    // Adds a sample newer than every other and drops those more than span older
    // than it. A sample with a different creature count (another world) starts
    // the history afresh, so that every plotted line belongs to one creature.
    void add(FiguresSample sample);
    void clear() { samples.clear(); }
    const std::deque<FiguresSample>& all() const { return samples; }
    double timeSpan() const { return span; }

private:
    double span;
    std::deque<FiguresSample> samples;
};

// The smallest of 1, 2 and 5 times a power of ten that is at least value:
// the top of an axis that starts at 0. 1 for a value of 0 or less or NaN.
double niceCeiling(double value);

// A rectangle of the plot, in pixels, y growing downwards.
struct PlotArea {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The points of one line through the history: value(sample) against its age,
// the newest sample at the right edge and an age of `span` at the left, 0 at
// the bottom and top at the top. Samples whose value is NaN break the line:
// each inner vector is one unbroken piece.
struct PlotPoint {
    double x;
    double y;
};
template <class Value>
std::vector<std::vector<PlotPoint>> plotLine(const FiguresHistory& history, const PlotArea& area, double top,
                                              Value value) {
    std::vector<std::vector<PlotPoint>> pieces;
    if (history.all().empty() || !(top > 0.0)) return pieces;
    const double newest = history.all().back().time;
    bool broken = true;
    for (const FiguresSample& sample : history.all()) {
        const double v = value(sample);
        if (v != v) {  // NaN
            broken = true;
            continue;
        }
        if (broken) pieces.emplace_back();
        broken = false;
        const double age = newest - sample.time;
        pieces.back().push_back(PlotPoint{area.left + area.width * (1.0 - age / history.timeSpan()),
                                          area.top + area.height * (1.0 - v / top)});
    }
    return pieces;
}
