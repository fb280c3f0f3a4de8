#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <wx/thread.h>

#include "app/stepping/StepMeter.h"
#include "scene/StepHooks.h"

class SteppingHost;
class Simulation;

// Keeps the simulation in step with real time scaled by a time factor and has
// the host (the window) draw at most one picture per frame interval. Each
// frame it first asks for a picture, if anything it shows has changed since
// the last one and the window can be seen, then (unless step by step is on) steps the
// simulation, sleeping where the steps run ahead of the schedule, until the
// frame interval, measured from the request, is used up. At "Maximum speed"
// the schedule is not consulted at all: the thread steps as fast as it can.
//
// Threads: the control values are written by the GUI thread and read by this
// thread, so they are atomic. The thread never draws: the host's render hands
// the drawing to the GUI thread and goes on stepping; a new picture is asked
// for only once the last one is done, so requests never pile up. Steps are
// taken under the host's simulation lock.
class SimulationThread : public wxThread {
public:
    Simulation* simulation = nullptr;  // not owned; set by the host right after construction
    StepHooks* hooks = nullptr;  // not owned; null: none. Changed only under the simulation lock
    // Every step taken here and by stepSimulation, and the time each took.
    StepMeter meter;

    // Joinable; time factor 1 and 30 frames per second. host is not owned and
    // outlives the thread (the window joins the thread in its destructor).
    explicit SimulationThread(SteppingHost* host);

    // GUI thread (and the constructor): run continuously at factor simulated
    // seconds per real second; restarts the schedule, so no burst of catch-up
    // steps follows.
    void setTimeFactor(float factor);
    // GUI thread: time factor 1000 like setTimeFactor, but the steps never wait
    // for the schedule, so they run as fast as the machine allows.
    void setMaximumSpeed();
    // GUI thread: keep rendering but stop stepping; the schedule keeps running.
    void setStepByStep();
    // GUI thread (and the constructor): frame interval = 1000 / fps milliseconds.
    void setFramesPerSecond(int fps);
    // GUI thread: one step of the simulation, under the simulation lock. Draws nothing.
    void stepSimulation();
    // Any thread: asks this thread for one more step, which it takes at once,
    // step by step as at any speed, so that the asking thread never waits
    // for a step however long it takes.
    void requestStep();
    // Any thread: steps asked for and not yet taken.
    int stepsRequested() const { return pendingSteps.load(); }
    // Either thread, caller holds the simulation lock: the hooks' beforeStep,
    // the step, the hooks' afterStep. Every step of the window goes through here.
    void stepLocked();
    // This thread, before every step: sleeps while the schedule runs more than
    // scheduleSlack ahead; restarts the schedule after scheduleRestartAfter.
    void waitForSchedule();

    // Any thread: what the picture shows has changed otherwise than by a step
    // (a new world, the mouse, the window shown again), so the next frame
    // asks for a picture. Steps count as changes by themselves. A frame with
    // no change asks for none: an unchanged world is not drawn again.
    void pictureChanged() { changes.fetch_add(1); }
    // GUI thread: whether the window can be seen. While it cannot (minimised)
    // no picture is asked for; shown again, the next frame asks for one.
    void setPictureShown(bool shown);

    // Any thread: asks the thread to end at its next frame boundary and cuts
    // short its sleeps. Idempotent.
    void requestStop();
    bool stopRequested() const { return stopping.load(); }

    // The render handshake. This thread takes a ticket before handing a render
    // to the GUI thread and the GUI thread reports the ticket done; until it
    // is, this thread asks for no further render but goes on stepping.
    std::uint64_t nextRenderTicket();
    void renderDone(std::uint64_t ticket);   // GUI thread
    // Any thread: whether a render asked for has not been reported done yet.
    bool renderOutstanding();
    // Any thread: the renders asked for since the thread was made.
    std::uint64_t rendersRequested();

    float getTimeFactor() const { return timeFactor.load(); }
    int getFrameInterval() const { return frameInterval.load(); }
    bool isStepByStep() const { return stepByStep.load(); }
    bool isMaximumSpeed() const { return unthrottled.load(); }
    // How this thread has used the processor, as of its last frame: the
    // seconds it ran, the times it gave the processor up to wait (a lock, a
    // sleep) and the times the system took it away to run something else.
    struct ProcessorUse {
        double seconds = 0.0;
        long waits = 0;
        long preemptions = 0;
    };
    ProcessorUse processorUse();

protected:
    ExitCode Entry() override;

private:
    // Schedule back to zero: simulatedTime 0, clock restarted.
    void restartSchedule();
    long clockMilliseconds() const;
    // The real time one more step of timeStep seconds owes, added to simulatedTime.
    void addToSchedule(double timeStep);
    // Sleeps for milliseconds unless a stop request (or, step by step, a
    // requested step) comes first.
    void pause(long milliseconds);
    // One step under the lock, after the waiters for it have had their turn;
    // returns the simulated seconds it took.
    double takeStep();

    std::atomic<float> timeFactor{1.0f};    // simulated seconds per real second
    std::atomic<int> frameInterval{33};     // milliseconds per frame
    std::atomic<bool> stepByStep{false};    // render but do not step
    std::atomic<bool> unthrottled{false};   // "Maximum speed": steps never wait for the schedule
    std::atomic<float> simulatedTime{0.0f};  // real seconds the steps since the restart should take
    // Steady-clock milliseconds at the last restart of the schedule; an atomic
    // start time instead of a stop-watch, because both threads restart or read it.
    std::atomic<std::int64_t> clockStart{0};
    SteppingHost* host;  // not owned

    // Changes to what the picture shows, and the count at the last picture
    // asked for (this thread only; none yet, so the first frame asks).
    std::atomic<std::uint64_t> changes{0};
    std::uint64_t changesDrawn = ~std::uint64_t{0};
    std::atomic<bool> pictureShown{true};
    std::atomic<int> pendingSteps{0};  // asked for by requestStep

    std::atomic<bool> stopping{false};
    std::mutex signalMutex;  // guards the counters below and the waits on signal
    std::condition_variable signal;
    std::uint64_t ticketsIssued = 0;  // under signalMutex
    std::uint64_t lastRendered = 0;   // under signalMutex
    ProcessorUse used;                // under signalMutex
};
