#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <wx/thread.h>

#include "app/FiguresData.h"
#include "app/StepHooks.h"

class KorvanMainFrame;
class Simulation;

// Keeps the simulation in step with real time scaled by a time factor and has
// the frame draw one picture per frame interval. Each frame it first asks for
// a picture, then (unless step by step is on) steps the simulation, sleeping
// where the steps run ahead of the schedule, until the frame interval,
// measured from the request, is used up. At "Maximum speed" the schedule is
// not consulted at all: the thread steps as fast as it can.
//
// Threads: the control values are written by the GUI thread and read by this
// thread, so they are atomic. The thread never draws: the frame's render hands
// the drawing to the GUI thread and goes on stepping; a new picture is asked
// for only once the last one is done, so requests never pile up. Steps are
// taken under the frame's simulation lock.
class SimulationThread : public wxThread {
public:
    Simulation* simulation = nullptr;  // not owned; set by the frame right after construction
    StepHooks* hooks = nullptr;  // not owned; null: none. Changed only under the simulation lock
    // GUI threads waiting for the simulation lock; while there are any, this
    // thread takes no further step, so that a picture or a mouse event is not
    // held up by a thread that takes the lock straight back after each step.
    std::atomic<int> guiWaitingForLock{0};
    // Every step taken here and by stepSimulation, and the time each took.
    StepMeter meter;

    // Joinable; time factor 1 and 30 frames per second. frame is not owned and
    // outlives the thread (it joins the thread in its destructor).
    explicit SimulationThread(KorvanMainFrame* frame);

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
    // Either thread, caller holds the simulation lock: the hooks' beforeStep,
    // the step, the hooks' afterStep. Every step of the window goes through here.
    void stepLocked();
    // This thread, before every step: sleeps while the schedule runs more than
    // scheduleSlack ahead; restarts the schedule after scheduleRestartAfter.
    void waitForSchedule();

    // Any thread: asks the thread to end at its next frame boundary and cuts
    // short its sleeps and its wait for a render. Idempotent.
    void requestStop();
    bool stopRequested() const { return stopping.load(); }

    // The render handshake. This thread takes a ticket before handing a render
    // to the GUI thread, the GUI thread reports the ticket done, and this
    // thread waits until it is, or until a stop is requested.
    std::uint64_t nextRenderTicket();
    void renderDone(std::uint64_t ticket);   // GUI thread
    void waitForRender(std::uint64_t ticket);  // this thread
    // This thread: whether a render asked for has not been reported done yet.
    bool renderOutstanding();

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
    // Sleeps for milliseconds unless a stop request comes first.
    void pause(long milliseconds);

    std::atomic<float> timeFactor{1.0f};    // simulated seconds per real second
    std::atomic<int> frameInterval{33};     // milliseconds per frame
    std::atomic<bool> stepByStep{false};    // render but do not step
    std::atomic<bool> unthrottled{false};   // "Maximum speed": steps never wait for the schedule
    std::atomic<float> simulatedTime{0.0f};  // real seconds the steps since the restart should take
    // Steady-clock milliseconds at the last restart of the schedule; an atomic
    // start time instead of a stop-watch, because both threads restart or read it.
    std::atomic<std::int64_t> clockStart{0};
    KorvanMainFrame* frame;  // not owned

    std::atomic<bool> stopping{false};
    std::mutex signalMutex;  // guards the two counters below and the waits on signal
    std::condition_variable signal;
    std::uint64_t ticketsIssued = 0;  // under signalMutex
    std::uint64_t lastRendered = 0;   // under signalMutex
    ProcessorUse used;                // under signalMutex
};
