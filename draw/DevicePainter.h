#pragma once

#include <array>

#include "draw/Painter.h"

// A pixel position on the device, x to the right and y down.
struct DevicePoint {
    int x = 0;
    int y = 0;
    bool operator==(const DevicePoint&) const = default;
};

// The geometry shared by every painter that draws on a pixel device: the
// world-to-device mapping and the shapes built from lines and polygons (capsule,
// arrow, vector, rotation spiral). It reduces every drawing operation to a few
// device primitives in whole pixels, so two devices given the same calls get
// the same pixels. Subclasses implement the primitives and the operations that
// involve no geometry: clear, the two colours and the texts.
//
// World (x, y) goes to device (trunc(x·scaleX + originX), trunc(y·scaleY +
// originY)), formed in double precision from the single-precision values and
// truncated toward zero.
class DevicePainter : public Painter {
public:
    static constexpr int capsulePointCount = 12;
    using CapsulePolygon = std::array<DevicePoint, capsulePointCount>;

    DevicePainter(float originX, float originY, float scale, int xSign, int ySign);

    // The mapping, public so that mouse routing and tests use the same rule.
    // Results beyond ±deviceLimit are clamped and NaN maps to 0, so a body flung
    // far away cannot overflow the integer conversion.
    int deviceX(double x) const;
    int deviceY(double y) const;
    int deviceLengthX(double w) const;  // signed: follows the direction of the axis
    int deviceLengthY(double h) const;
    int deviceRadius(double r) const;
    // The inverse, in single precision: world coordinates of a device pixel.
    float worldX(int deviceX) const;
    float worldY(int deviceY) const;

    static constexpr double deviceLimit = 1.0e9;

    // The device points of drawCapsule's polygon in drawing order: points 0 to 5
    // walk the end in direction angle counter-clockwise from angle - 90° to
    // angle + 90°, points 6 to 11 the opposite end from angle + 90° on.
    CapsulePolygon capsulePolygon(float x, float y, float halfLength, float radius,
                                  float angle) const;

    // An ellipse in the square box of the mapped centre ± the mapped radius.
    void drawCircle(float x, float y, float radius) override;
    void drawLine(float x1, float y1, float x2, float y2) override;
    // The box from the mapped corner with the mapped signed width and height.
    void drawRectangle(float x, float y, float width, float height) override;
    // A 12-point polygon: each rounded end becomes five chords of 36 degrees.
    void drawCapsule(float x, float y, float halfLength, float radius, float angle) override;
    // The shaft and two head strokes of 0.08 world units (half the arrow when it
    // is shorter than 0.16), each turned 22.5 degrees off the shaft; three
    // drawLine calls.
    void drawArrow(float x1, float y1, float x2, float y2) override;
    // showTextInField with field 0.
    void showText(const char* text) override;
    // drawArrow from origin to origin + 1.5·vector.
    void drawVector(const Vec2& origin, const Vec2& vector) override;
    // A spiral arrow around centre whose length grows with |angularVelocity|;
    // nothing for |angularVelocity| <= 0.024 rad/s. The radius line goes through
    // drawLine, the spiral and its head straight to deviceLine.
    void drawRotation(const Vec2& centre, double angle, double angularVelocity) override;

protected:
    // The device primitives, in device pixels, with the current line and fill
    // colours. A line joins both end pixels.
    virtual void deviceLine(int x1, int y1, int x2, int y2) = 0;
    // Outline and interior of the ellipse inscribed in the box at (x, y) of
    // width × height. drawCircle passes a square box of even side (2·radius),
    // negative when the mapped radius is.
    virtual void deviceEllipse(int x, int y, int width, int height) = 0;
    // The box from corner (x, y) to (x + width, y + height); width and height
    // are signed, so (x, y) need not be the top-left corner.
    virtual void deviceRectangle(int x, int y, int width, int height) = 0;
    // The closed polygon through the points in order, filled by the odd-even rule.
    virtual void devicePolygon(const CapsulePolygon& points) = 0;

private:
    // Trigonometric constants in single precision, computed once per painter:
    // cos and sin of 36° and 72° for the capsule ends, of 22.5° for the arrow head.
    const float cos36;
    const float sin36;
    const float cos72;
    const float sin72;
    const float cos22_5;
    const float sin22_5;
    // The factor of drawVector: deliberately 0.3 / 0.2 in double (1.4999999999999998),
    // not 1.5, because rounding it would move some vector tips by a pixel.
    static constexpr double vectorScale = 0.3 / 0.2;
};
