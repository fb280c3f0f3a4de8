#include "app/stepping/SimulationThread.h"

#include <chrono>
#include <sys/resource.h>
#include <thread>

#include <wx/stopwatch.h>

#include "app/stepping/Schedule.h"
#include "app/stepping/SteppingHost.h"
#include "world/Simulation.h"

namespace {

// The calling thread's use of the processor so far.
SimulationThread::ProcessorUse threadProcessorUse() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SimulationThread::SimulationThread(SteppingHost* host)
    : wxThread(wxTHREAD_JOINABLE), host(host) {
    setTimeFactor(1.0f);
    setFramesPerSecond(30);
}

void SimulationThread::setTimeFactor(float factor) {
    timeFactor = factor;
    unthrottled = false;
    stepByStep = false;
    restartSchedule();
}

void SimulationThread::setMaximumSpeed() {
    setTimeFactor(1000.0f);
    // At factor 1000 a step owes 20 microseconds, and the schedule would hold
    // back any world that steps faster than 50,000 times a second.
    unthrottled = true;
}

void SimulationThread::setStepByStep() { stepByStep = true; }

void SimulationThread::setFramesPerSecond(int fps) { frameInterval = frameIntervalFor(fps); }

void SimulationThread::restartSchedule() {
    simulatedTime = 0.0f;
    clockStart = steadyMilliseconds();
}

long SimulationThread::clockMilliseconds() const {
    return static_cast<long>(steadyMilliseconds() - clockStart.load());
}

void SimulationThread::stepSimulation() {
    std::lock_guard<SimulationLock> lock(host->simulationLock());
    stepLocked();
}

void SimulationThread::stepLocked() {
    if (hooks) hooks->beforeStep();
    const auto begun = std::chrono::steady_clock::now();
    meter.begin(begun);
    simulation->step();
    meter.add(std::chrono::steady_clock::now() - begun);
    if (hooks) hooks->afterStep();
    pictureChanged();
}

void SimulationThread::setPictureShown(bool shown) {
    pictureShown = shown;
    if (shown) pictureChanged();
}

void SimulationThread::waitForSchedule() {
    const long elapsed = clockMilliseconds();
    const long sleep = unthrottled ? 0 : scheduleSleep(simulatedTime.load(), elapsed);
    if (sleep > 0) pause(sleep);
    // Only the schedule restarts: a step-by-step choice made meanwhile stays.
    if (scheduleRestartDue(elapsed)) restartSchedule();
}

void SimulationThread::addToSchedule(double timeStep) {
    // Compare-and-swap, so that a restart by the GUI thread between the read
    // and the write is not undone: the step is then added to 0 instead.
    float owed = simulatedTime.load();
    float next;
    do {
        next = advanceSimulatedTime(owed, timeStep, timeFactor);
    } while (!simulatedTime.compare_exchange_weak(owed, next));
}

void SimulationThread::pause(long milliseconds) {
    std::unique_lock<std::mutex> lock(signalMutex);
    signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                    [this] { return stopping.load() || (stepByStep.load() && pendingSteps.load() > 0); });
}

void SimulationThread::requestStep() {
    {
        std::lock_guard<std::mutex> lock(signalMutex);
        ++pendingSteps;
    }
    signal.notify_all();
}

double SimulationThread::takeStep() {
    SimulationLock& simulationLock = host->simulationLock();
    while (simulationLock.othersWaiting() && !stopRequested()) std::this_thread::yield();
    simulationLock.lockForStep();
    std::lock_guard<SimulationLock> lock(simulationLock, std::adopt_lock);
    stepLocked();
    return simulation->timeStep();
}

void SimulationThread::requestStop() {
    {
        std::lock_guard<std::mutex> lock(signalMutex);
        stopping = true;
    }
    signal.notify_all();
}

std::uint64_t SimulationThread::nextRenderTicket() {
    std::lock_guard<std::mutex> lock(signalMutex);
    return ++ticketsIssued;
}

SimulationThread::ProcessorUse SimulationThread::processorUse() {
    std::lock_guard<std::mutex> lock(signalMutex);
    return used;
}

bool SimulationThread::renderOutstanding() {
    std::lock_guard<std::mutex> lock(signalMutex);
    return lastRendered < ticketsIssued;
}

std::uint64_t SimulationThread::rendersRequested() {
    std::lock_guard<std::mutex> lock(signalMutex);
    return ticketsIssued;
}

void SimulationThread::renderDone(std::uint64_t ticket) {
    {
        std::lock_guard<std::mutex> lock(signalMutex);
        if (ticket > lastRendered) lastRendered = ticket;
    }
    signal.notify_all();
}

wxThread::ExitCode SimulationThread::Entry() {
    wxStopWatch frameClock;
    restartSchedule();
    while (!TestDestroy() && !stopRequested()) {
        frameClock.Start(0);
        {
            const ProcessorUse now = threadProcessorUse();
            std::lock_guard<std::mutex> lock(signalMutex);
            used = now;
        }
        // The steps asked for with the Step command, at any speed, and then
        // at once their picture.
        for (; pendingSteps.load() > 0 && !stopRequested(); --pendingSteps) takeStep();
        // A picture still on its way is not asked for again: the GUI thread
        // may be busy (a menu open, a slow display), and requests must not
        // pile up behind it. Nor is one of an unchanged world (step by step,
        // nothing touched) or of a window nobody can see (minimised): the
        // back buffer still holds the last picture for any repaint.
        const std::uint64_t changed = changes.load();
        if (changed != changesDrawn && pictureShown && !renderOutstanding()) {
            changesDrawn = changed;
            host->render();
        }
        if (stepByStep) {
            pause(frameInterval);
            continue;
        }
        do {
            waitForSchedule();
            if (stopRequested()) break;
            addToSchedule(takeStep());
        } while (frameClock.Time() < frameInterval);
    }
    return 0;
}
