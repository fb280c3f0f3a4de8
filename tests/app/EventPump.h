#pragma once

#include <chrono>
#include <thread>

#include <wx/app.h>

// Runs the toolkit's pending work (window events, calls handed over with
// CallAfter, deferred deletions) on the test's thread, which is the GUI
// thread, until done() holds or timeoutMs passes. Returns done().
template <class Done>
bool pumpEventsUntil(Done done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

inline void pumpEventsFor(int milliseconds) {
    pumpEventsUntil([] { return false; }, milliseconds);
}
