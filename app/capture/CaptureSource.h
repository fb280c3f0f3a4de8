#pragma once

#include "app/stepping/SimulationLock.h"

class wxDC;

// What a capture needs from the window whose picture it records: the lock
// that keeps the drawing apart from the steps, the picture's size, a way to
// draw the picture into any device context and a way to give the window's
// painter its own target back afterwards. Capture knows the window only
// through this. GUI thread only.
class CaptureSource {
public:
    // The lock held while the capture draws; the source owns it.
    virtual SimulationLock& simulationLock() = 0;
    // Clears dc to its background and draws the simulation into it. The
    // source's painter keeps dc until restorePainterTarget. Caller holds
    // simulationLock.
    virtual void drawSimulation(wxDC& dc) = 0;
    // The size in pixels of the picture the window shows.
    virtual int getPictureWidth() const = 0;
    virtual int getPictureHeight() const = 0;
    // Points the painter back at the window's own target, after a capture has
    // drawn through it on a short-lived device context. Caller holds
    // simulationLock.
    virtual void restorePainterTarget() = 0;

protected:
    // Not deleted through this interface: the window owns itself.
    ~CaptureSource() = default;
};
