/*
 * Keeps three relaxed atomics: begin marks when a step started, add clears the mark and books the
 * step, and read and underWay report from them without a lock.
 */
#include "app/stepping/StepMeter.h"

#include <algorithm>

namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void StepMeter::begin(std::chrono::steady_clock::time_point now) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Zero is reserved for no step under way, so a clock reading of exactly 0 is stored as 1.
    begun.store(since != 0 ? since : 1, std::memory_order_relaxed);
}

std::chrono::steady_clock::duration StepMeter::underWay() const {
    const std::int64_t start = begun.load(std::memory_order_relaxed);
    if (start == 0) return std::chrono::steady_clock::duration::zero();
    // The clamp gives zero rather than a negative duration when begin was handed a time later than
    // this reading.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(std::max<std::int64_t>(steadyNanoseconds() - start, 0)));
}

void StepMeter::add(std::chrono::steady_clock::duration spent) {
    begun.store(0, std::memory_order_relaxed);
    nanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                          std::memory_order_relaxed);
    steps.fetch_add(1, std::memory_order_relaxed);
}

StepMeter::Reading StepMeter::read() const {
    return Reading{steps.load(std::memory_order_relaxed), nanoseconds.load(std::memory_order_relaxed)};
}
