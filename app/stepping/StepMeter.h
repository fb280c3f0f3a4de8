#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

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

    // The thread that steps: a step begins at now (the steady clock's time),
    // and ends with add.
    void begin(std::chrono::steady_clock::time_point now);
    // The thread that steps: one more step, which took spent.
    void add(std::chrono::steady_clock::duration spent);
    // Any thread: the steps and their time so far.
    Reading read() const;
    // Any thread: how long the step now under way has run; zero between steps.
    std::chrono::steady_clock::duration underWay() const;

private:
    std::atomic<std::uint64_t> steps{0};
    std::atomic<std::int64_t> nanoseconds{0};
    // Steady-clock nanoseconds at which the step under way began; 0 between steps.
    std::atomic<std::int64_t> begun{0};
};
