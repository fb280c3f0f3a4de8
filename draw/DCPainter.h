#pragma once

#include <array>

#include <wx/gdicmn.h>

#include "draw/Painter.h"

class wxDC;
class wxStatusBar;

// Draws the painter operations on a toolkit device context. World (x, y) goes to
// device (trunc(x·scaleX + originX), trunc(y·scaleY + originY)), truncated toward
// zero; device y grows as world y falls. Texts go to a status bar, never to the
// device context. Belongs to the desktop program; the core never sees it.
//
// Threads: every call must come from the GUI thread (the toolkit is not
// thread-safe), with the caller holding the lock that guards the simulation.
class DCPainter : public Painter {
public:
    // originX, originY: device pixel of world (0, 0); scale: pixels per world
    // unit. statusBar is not owned and may be null (texts are then dropped).
    DCPainter(int originX, int originY, float scale, wxStatusBar* statusBar);

    // The device context for all following operations; not owned. It stays in
    // force until the next call, so a caller that points the painter at a
    // short-lived context must point it back before anything else draws.
    void setDC(wxDC* dc);
    wxDC* getDC() const { return dc; }

    // The mapping, public so that mouse routing and tests use the same rule.
    // Results beyond ±deviceLimit are clamped and NaN maps to 0, so a body flung
    // far away cannot overflow the integer conversion.
    int deviceX(double x) const;
    int deviceY(double y) const;
    int deviceLengthX(double w) const;
    int deviceLengthY(double h) const;
    int deviceRadius(double r) const;
    // The inverse, in single precision: world coordinates of a device pixel.
    float worldX(int deviceX) const;
    float worldY(int deviceY) const;

    static constexpr double deviceLimit = 1.0e9;

    // The 12 device points of drawCapsule's polygon in drawing order: points 0
    // to 5 walk the end in direction angle counter-clockwise from angle - 90°
    // to angle + 90°, points 6 to 11 the opposite end from angle + 90° on.
    std::array<wxPoint, 12> capsulePoints(float x, float y, float halfLength, float radius,
                                          float angle) const;

    void clear() override;
    void drawCircle(float x, float y, float radius) override;
    void drawLine(float x1, float y1, float x2, float y2) override;
    void drawRectangle(float x, float y, float width, float height) override;
    // A 12-point polygon: each rounded end becomes five chords of 36 degrees.
    void drawCapsule(float x, float y, float halfLength, float radius, float angle) override;
    void setFillColour(Colour colour) override;
    void setLineColour(Colour colour) override;
    // The shaft and two head strokes of 0.08 world units (half the arrow when it
    // is shorter than 0.16), each turned 22.5 degrees off the shaft.
    void drawArrow(float x1, float y1, float x2, float y2) override;
    void showText(const char* text) override;
    void showTextInField(const char* text, int field) override;
    void drawVector(const Vec2& origin, const Vec2& vector) override;
    // A spiral arrow around centre whose length grows with |angularVelocity|;
    // nothing for |angularVelocity| <= 0.024 rad/s.
    void drawRotation(const Vec2& centre, double angle, double angularVelocity) override;

private:
    wxDC* dc = nullptr;         // not owned; null until setDC
    wxStatusBar* statusBar;     // not owned; may be null
};
