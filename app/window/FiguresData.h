#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/stepping/StepMeter.h"
#include "world/StepStatistics.h"

// The toolkit-free half of the live figures: the rates worked out from two
// readings of the stepping thread's meter (StepMeter), the history the
// "Figures" window plots and the mapping of that history onto a plot. The
// window's half is FiguresFrame.

// Steps per second of real time and microseconds of computation per step
// between two meter readings `seconds` apart. Without a step in between the
// cost per step is unknown: NaN.
struct StepRates {
    double stepsPerSecond = 0.0;
    double microsecondsPerStep = 0.0;
};
StepRates stepRates(const StepMeter::Reading& before, const StepMeter::Reading& after, double seconds);

// The read-out's rate over the last second. Measured from the newest reading
// that is at least a second old, so that a sampler that runs late (a busy
// machine, a stepping thread that kept the lock) still measures the steps in
// between rather than none: the span is then longer than a second.
class RecentRates {
public:
    // A reading taken at `now` seconds, later than every other.
    void add(double now, const StepMeter::Reading& reading);
    void clear() { readings.clear(); }
    // The rates from the base reading to the newest; zero steps when there
    // are fewer than two readings.
    StepRates lastSecond() const;

private:
    std::deque<std::pair<double, StepMeter::Reading>> readings;
};

// The status bar's line, short enough for the window's width:
// "1234 steps/s, 56 µs, 12 contacts, group 5, 0 fall-backs", the µs being
// those of one step and the group the largest of coupled contacts.
std::string readoutText(const StepRates& rates, const StepStatistics& statistics);
// The read-out while one step has run for seconds: that it is under way, and
// since when, so that a window that shows no new picture is not taken for hung.
std::string longStepText(double seconds);

// One moment of the figures.
struct FiguresSample {
    double time = 0.0;                 // seconds, on the sampler's clock
    int contacts = 0;
    double microsecondsPerStep = 0.0;  // NaN when no step was taken since the last sample
    int creatures = 0;
    std::vector<float> outputs;        // creature after creature, outputsPerCreature each
    int inputsOf = -1;                 // the creature whose inputs follow (0 first); -1: none chosen
    std::vector<float> inputs;         // that creature's controller inputs; empty when it takes none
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
