#include "draw/DevicePainter.h"

#include <cmath>

#include "bodies/Vec2.h"

namespace {

constexpr double pi = 3.141592653589793;

// Conversion toward zero, clamped so that no double reaches an int it cannot
// fit in; NaN has no pixel and is drawn at 0.
int truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value > DevicePainter::deviceLimit) value = DevicePainter::deviceLimit;
    if (value < -DevicePainter::deviceLimit) value = -DevicePainter::deviceLimit;
    return static_cast<int>(value);
}

}  // namespace

DevicePainter::DevicePainter(float originX, float originY, float scale, int xSign, int ySign)
    : Painter(originX, originY, scale, xSign, ySign),
      cos36(std::cos(static_cast<float>(pi / 5.0))),
      sin36(std::sin(static_cast<float>(pi / 5.0))),
      cos72(std::cos(static_cast<float>(2.0 * pi / 5.0))),
      sin72(std::sin(static_cast<float>(2.0 * pi / 5.0))),
      cos22_5(std::cos(static_cast<float>(pi / 8.0))),
      sin22_5(std::sin(static_cast<float>(pi / 8.0))) {}

int DevicePainter::deviceX(double x) const {
    return truncated(x * double(scaleX) + double(originX));
}
int DevicePainter::deviceY(double y) const {
    return truncated(y * double(scaleY) + double(originY));
}
int DevicePainter::deviceLengthX(double w) const { return truncated(w * double(scaleX)); }
int DevicePainter::deviceLengthY(double h) const { return truncated(h * double(scaleY)); }
int DevicePainter::deviceRadius(double r) const { return truncated(r * double(scale)); }

float DevicePainter::worldX(int X) const { return (static_cast<float>(X) - originX) / scaleX; }
float DevicePainter::worldY(int Y) const { return (static_cast<float>(Y) - originY) / scaleY; }

void DevicePainter::drawCircle(float x, float y, float radius) {
    const int X = deviceX(x);
    const int Y = deviceY(y);
    const int R = deviceRadius(radius);
    // Every value is within ±deviceLimit, so the box stays inside the int range.
    deviceEllipse(X - R, Y - R, 2 * R, 2 * R);
}

void DevicePainter::drawLine(float x1, float y1, float x2, float y2) {
    deviceLine(deviceX(x1), deviceY(y1), deviceX(x2), deviceY(y2));
}

void DevicePainter::drawRectangle(float x, float y, float width, float height) {
    deviceRectangle(deviceX(x), deviceY(y), deviceLengthX(width), deviceLengthY(height));
}

DevicePainter::CapsulePolygon DevicePainter::capsulePolygon(float x, float y, float halfLength,
                                                            float radius, float angle) const {
    const float P = radius * std::cos(angle);
    const float Q = radius * std::sin(angle);
    const float ux = halfLength * std::cos(angle);
    const float uy = halfLength * std::sin(angle);
    // One rounded end from angle - 90° to angle + 90° in steps of 36°.
    const float offsetX[6] = {Q, cos36 * Q + sin36 * P, cos72 * Q + sin72 * P,
                              sin72 * P - cos72 * Q, sin36 * P - cos36 * Q, -Q};
    const float offsetY[6] = {-P, sin36 * Q - cos36 * P, sin72 * Q - cos72 * P,
                              cos72 * P + sin72 * Q, cos36 * P + sin36 * Q, P};
    // The point sums stay in single precision; only the mapping widens to double.
    CapsulePolygon points;
    for (int i = 0; i < 6; ++i) {
        points[i] = {deviceX(x + ux + offsetX[i]), deviceY(y + uy + offsetY[i])};
        points[i + 6] = {deviceX(x - ux - offsetX[i]), deviceY(y - uy - offsetY[i])};
    }
    return points;
}

void DevicePainter::drawCapsule(float x, float y, float halfLength, float radius, float angle) {
    devicePolygon(capsulePolygon(x, y, halfLength, radius, angle));
}

void DevicePainter::drawArrow(float x1, float y1, float x2, float y2) {
    drawLine(x1, y1, x2, y2);
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const double length = Vec2(dx, dy).length();
    // A zero-length arrow takes the first branch and never divides.
    const double k = length < double(0.08f + 0.08f) ? 0.5 : 0.08 / length;
    const float ux = static_cast<float>(dx * k);
    const float uy = static_cast<float>(dy * k);
    const float s = sin22_5;
    const float c = cos22_5;
    drawLine(x2, y2, x2 + c * ux - s * uy, y2 + s * ux + c * uy);
    drawLine(x2, y2, x2 + c * ux + s * uy, y2 - s * ux + c * uy);
}

void DevicePainter::showText(const char* text) { showTextInField(text, 0); }

void DevicePainter::drawVector(const Vec2& origin, const Vec2& vector) {
    drawArrow(static_cast<float>(origin.x), static_cast<float>(origin.y),
              static_cast<float>(origin.x + vectorScale * vector.x),
              static_cast<float>(origin.y + vectorScale * vector.y));
}

void DevicePainter::drawRotation(const Vec2& p, double angle, double angularVelocity) {
    const double n = std::fabs(angularVelocity) * 50.0;
    // Written so that a NaN angular velocity draws nothing as well.
    if (!(n / 1.2 > 1.0)) return;
    const double r0 = 0.1f;
    drawLine(static_cast<float>(p.x), static_cast<float>(p.y),
             static_cast<float>(p.x + r0 * std::cos(angle)),
             static_cast<float>(p.y + r0 * std::sin(angle)));

    const double dir = angularVelocity < 0.0 ? -1.0 : 1.0;
    DevicePoint current{deviceX(r0 * std::cos(angle) + p.x), deviceY(r0 * std::sin(angle) + p.y)};
    // Each segment turns by 0.08π in the sense of the rotation and comes 0.001
    // nearer p. The threshold above guarantees at least one segment, so theta
    // and r below are those of the last one.
    double theta = angle;
    double r = r0;
    for (int i = 1; i < n / 1.2 && i <= 49; ++i) {
        theta = angle + dir * i * 4.0 * pi * 0.02;
        r = r0 - i * double(0.05f) * 0.02;
        const DevicePoint next{deviceX(p.x + r * std::cos(theta)),
                               deviceY(p.y + r * std::sin(theta))};
        deviceLine(current.x, current.y, next.x, next.y);
        current = next;
    }
    const double phi = theta - dir * pi / 10.0;
    const double inner = r - 0.04;
    const double outer = r + 0.04;
    deviceLine(deviceX(p.x + inner * std::cos(phi)), deviceY(p.y + inner * std::sin(phi)),
               current.x, current.y);
    deviceLine(current.x, current.y, deviceX(p.x + outer * std::cos(phi)),
               deviceY(p.y + outer * std::sin(phi)));
}
