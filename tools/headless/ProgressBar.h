#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

// A one-line progress bar for long runs, redrawn in place with a carriage
// return. It stays silent for the first half second, so short runs print
// nothing, and redraws at most ten times a second. Meant for a terminal only:
// the caller decides whether it is enabled.
class ProgressBar {
public:
    ProgressBar(std::ostream& out, bool enabled, std::uint64_t total);

    // Cheap enough to call after every step.
    void update(std::uint64_t done);
    // Erases the bar, if one was drawn.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& out;
    bool enabled;
    bool drawn = false;
    std::uint64_t total;
    Clock::time_point start;
    Clock::time_point lastDraw;

    void draw(std::uint64_t done, double elapsedSeconds);
};
