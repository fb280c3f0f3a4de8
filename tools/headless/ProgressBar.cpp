/*
 * Draws a throttled progress line on a stream. update() decides whether a redraw is due, draw()
 * formats the line and marks it as drawn, and finish() uses that mark to erase it.
 */
#include "headless/ProgressBar.h"

#include <cstdio>
#include <string>

// A total of 0 disables the bar, since draw() divides by it.
ProgressBar::ProgressBar(std::ostream& out, bool enabled, std::uint64_t total)
    : out(out), enabled(enabled && total > 0), total(total), start(Clock::now()), lastDraw(start) {}

void ProgressBar::update(std::uint64_t done) {
    // Reading the clock costs far less than a step, but not nothing.
    if (!enabled || done % 64 != 0) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // The half-second wait also keeps elapsed time above zero for the rate division in draw().
    if (elapsed < 0.5 || now - lastDraw < std::chrono::milliseconds(100)) return;
    lastDraw = now;
    draw(done, elapsed);
}

void ProgressBar::draw(std::uint64_t done, double elapsedSeconds) {
    constexpr int width = 30;
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    // Needs done to be at most total. With 640 of 1280 steps, fraction is 0.5, giving 15 hashes,
    // 15 spaces and 50%.
    const int filled = static_cast<int>(fraction * width);
    const double rate = static_cast<double>(done) / elapsedSeconds;
    // While done is 0 the rate is 0, so the time left is shown as 0 instead of dividing by it.
    const double remaining = rate > 0.0 ? static_cast<double>(total - done) / rate : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "\r[%s%s] %3d%%  %llu/%llu steps  %.0f steps/s  %.0f s left",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), ' ').c_str(),
                  static_cast<int>(fraction * 100.0), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), rate, remaining);
    // Clear to the end of the line: the previous text may have been longer.
    out << line << "\x1b[K" << std::flush;
    drawn = true;
}

void ProgressBar::finish() {
    if (drawn) out << "\r\x1b[K" << std::flush;
    drawn = false;
}
