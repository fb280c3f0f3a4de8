#pragma once

#include "app/stepping/SimulationLock.h"

// What the stepping thread needs from the window that shows its simulation:
// the lock that keeps steps apart from the window's own uses of the
// simulation, and a way to ask for a picture. The thread knows the window only
// through this, so the thread's code never depends on the toolkit's window.
class SteppingHost {
public:
    // The lock every step is taken under. Any thread; the host owns it and
    // keeps it alive for as long as the thread runs.
    virtual SimulationLock& simulationLock() = 0;
    // Stepping thread: asks the host to draw a picture of the simulation and
    // returns at once, without waiting for the picture; the host reports it
    // done through SimulationThread::renderDone.
    virtual void render() = 0;

protected:
    // Not deleted through this interface: the host owns the thread, not the
    // other way round.
    ~SteppingHost() = default;
};
