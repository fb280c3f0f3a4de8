#pragma once

#include "draw/DevicePainter.h"

class wxDC;
class wxStatusBar;

// Draws the painter operations on a toolkit device context; the mapping and the
// shapes come from DevicePainter, this class only turns its device primitives
// into device-context calls. Device y grows as world y falls. Texts go to a
// status bar, never to the device context. Belongs to the desktop program; the
// core never sees it.
//
// Threads: every call must come from the GUI thread (the toolkit is not
// thread-safe), with the caller holding the lock that guards the simulation.
class DCPainter : public DevicePainter {
public:
    // originX, originY: device pixel of world (0, 0); scale: pixels per world
    // unit. statusBar is not owned and may be null (texts are then dropped).
    DCPainter(int originX, int originY, float scale, wxStatusBar* statusBar);

    // The device context for all following operations; not owned. It stays in
    // force until the next call, so a caller that points the painter at a
    // short-lived context must point it back before anything else draws.
    // Without one every operation does nothing.
    void setDC(wxDC* dc);
    wxDC* getDC() const { return dc; }

    void clear() override;
    void setFillColour(Colour colour) override;
    void setLineColour(Colour colour) override;
    void showTextInField(const char* text, int field) override;

protected:
    void deviceLine(int x1, int y1, int x2, int y2) override;
    void deviceEllipse(int x, int y, int width, int height) override;
    void deviceRectangle(int x, int y, int width, int height) override;
    void devicePolygon(const CapsulePolygon& points) override;

private:
    wxDC* dc = nullptr;         // not owned; null until setDC
    wxStatusBar* statusBar;     // not owned; may be null
};
