/*
 * Draws world-coordinate shapes on a wxWidgets device context and writes texts to a status bar.
 * Shapes are mapped to whole pixels by the device functions, which all clamp through one helper,
 * and then handed to the context. Until setDC supplies a context, drawing calls do nothing, while
 * texts still reach the status bar. Pen and brush are state of the context and not of the painter,
 * so the colours have to be set again after a switch to another context.
 */
#include "draw/DCPainter.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>
#include <wx/statusbr.h>

#include "bodies/Vec2.h"
#include "draw/Colour.h"

namespace {

constexpr double pi = 3.141592653589793;

// Conversion toward zero, clamped so that no double reaches an int it cannot
// fit in; NaN has no pixel and is drawn at 0.
int truncated(double value) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, where
    // the conversion is undefined.
    if (std::isnan(value)) return 0;
    if (value > DCPainter::deviceLimit) value = DCPainter::deviceLimit;
    if (value < -DCPainter::deviceLimit) value = -DCPainter::deviceLimit;
    // The cast drops the fraction, so 2.9 gives 2 and -2.9 gives -2; everything between -1 and 1
    // lands on pixel 0.
    return static_cast<int>(value);
}

// The trigonometric constants of the capsule ends and the arrow head, in
// single precision, computed once per run.
struct Constants {
    // k1 and s1 are the cosine and sine of 36° (about 0.809 and 0.588), k2 and s2 those of 72°
    // (about 0.309 and 0.951).
    float k1 = std::cos(static_cast<float>(pi / 5.0));
    float s1 = std::sin(static_cast<float>(pi / 5.0));
    float k2 = std::cos(static_cast<float>(2.0 * pi / 5.0));
    float s2 = std::sin(static_cast<float>(2.0 * pi / 5.0));
    float headSin = std::sin(static_cast<float>(pi / 8.0));
    float headCos = std::cos(static_cast<float>(pi / 8.0));
};

const Constants& constants() {
    static const Constants values;
    return values;
}

}  // namespace

// The signs 1 and -1 turn world y up into device y down: with originY 300 and scale 100, world y =
// 1 lands on pixel 200.
DCPainter::DCPainter(int originX, int originY, float scale, wxStatusBar* statusBar)
    : Painter(static_cast<float>(originX), static_cast<float>(originY), scale, 1, -1),
      statusBar(statusBar) {}

void DCPainter::setDC(wxDC* newDC) { dc = newDC; }

int DCPainter::deviceX(double x) const { return truncated(x * double(scaleX) + double(originX)); }
int DCPainter::deviceY(double y) const { return truncated(y * double(scaleY) + double(originY)); }
// Lengths are differences, so no origin is added. They keep the sign of the axis: at scale 100 a
// height of 0.5 becomes -50.
int DCPainter::deviceLengthX(double w) const { return truncated(w * double(scaleX)); }
int DCPainter::deviceLengthY(double h) const { return truncated(h * double(scaleY)); }
int DCPainter::deviceRadius(double r) const { return truncated(r * double(scale)); }

// The mapping truncates, so a round trip can lose part of a pixel: with origin 0 and scale 100, x
// = 0.129 maps to pixel 12 and comes back as 0.12. The scale must not be zero.
float DCPainter::worldX(int X) const { return (static_cast<float>(X) - originX) / scaleX; }
float DCPainter::worldY(int Y) const { return (static_cast<float>(Y) - originY) / scaleY; }

void DCPainter::clear() {
    if (dc) dc->Clear();
}

void DCPainter::drawCircle(float x, float y, float radius) {
    if (!dc) return;
    const int X = deviceX(x);
    const int Y = deviceY(y);
    const int R = deviceRadius(radius);
    // With each mapped value within ±1e9, the corner and the side stay within ±2e9, which a 32-bit
    // int still holds.
    dc->DrawEllipse(X - R, Y - R, 2 * R, 2 * R);
}

void DCPainter::drawLine(float x1, float y1, float x2, float y2) {
    if (!dc) return;
    dc->DrawLine(deviceX(x1), deviceY(y1), deviceX(x2), deviceY(y2));
}

void DCPainter::drawRectangle(float x, float y, float width, float height) {
    if (!dc) return;
    dc->DrawRectangle(deviceX(x), deviceY(y), deviceLengthX(width), deviceLengthY(height));
}

std::array<wxPoint, 12> DCPainter::capsulePoints(float x, float y, float halfLength, float radius,
                                                 float angle) const {
    const Constants& c = constants();
    // P and Q are the radius vector at angle; the angle-sum formulas derive all the end points
    // from them and the constants, with no further trigonometric calls. For angle 0 and radius 1,
    // P = 1 and Q = 0, and the offsets run (0, -1), (0.588, -0.809), (0.951, -0.309) and then
    // mirrored up to (0, 1).
    const float P = radius * std::cos(angle);
    const float Q = radius * std::sin(angle);
    const float ux = halfLength * std::cos(angle);
    const float uy = halfLength * std::sin(angle);
    // One rounded end from angle - 90° to angle + 90° in steps of 36°.
    const float offsetX[6] = {Q, c.k1 * Q + c.s1 * P, c.k2 * Q + c.s2 * P,
                              c.s2 * P - c.k2 * Q, c.s1 * P - c.k1 * Q, -Q};
    const float offsetY[6] = {-P, c.s1 * Q - c.k1 * P, c.s2 * Q - c.k2 * P,
                              c.k2 * P + c.s2 * Q, c.k1 * P + c.s1 * Q, P};
    std::array<wxPoint, 12> points;
    for (int i = 0; i < 6; ++i) {
        // Point i + 6 is point i reflected through (x, y). This order makes the edges 5 to 6 and
        // 11 to 0 the straight sides; another order would cross them.
        points[i] = wxPoint(deviceX(x + ux + offsetX[i]), deviceY(y + uy + offsetY[i]));
        points[i + 6] = wxPoint(deviceX(x - ux - offsetX[i]), deviceY(y - uy - offsetY[i]));
    }
    return points;
}

void DCPainter::drawCapsule(float x, float y, float halfLength, float radius, float angle) {
    if (!dc) return;
    std::array<wxPoint, 12> points = capsulePoints(x, y, halfLength, radius, angle);
    dc->DrawPolygon(static_cast<int>(points.size()), points.data(), 0, 0, wxODDEVEN_RULE);
}

void DCPainter::setFillColour(Colour colour) {
    if (!dc) return;
    if (colour.transparent) {
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        return;
    }
    const wxColour rgb(colour.red, colour.green, colour.blue);
    // The list owns the brush and hands out the same one for the same colour and style, so nothing
    // is freed here. The pens below work the same way.
    dc->SetBrush(*wxTheBrushList->FindOrCreateBrush(rgb, wxBRUSHSTYLE_SOLID));
}

void DCPainter::setLineColour(Colour colour) {
    if (!dc) return;
    if (colour.transparent) {
        dc->SetPen(*wxTRANSPARENT_PEN);
        return;
    }
    const wxColour rgb(colour.red, colour.green, colour.blue);
    dc->SetPen(*wxThePenList->FindOrCreatePen(rgb, 1, wxPENSTYLE_SOLID));
}

void DCPainter::drawArrow(float x1, float y1, float x2, float y2) {
    drawLine(x1, y1, x2, y2);
    // The difference points from the tip back to the tail, so the head strokes lead backwards. For
    // an arrow from (0, 0) to (1, 0), k is 0.08 and the strokes end near (0.926, -0.031) and
    // (0.926, 0.031).
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const double length = Vec2(dx, dy).length();
    // A zero-length arrow takes the first branch and never divides.
    const double k = length < double(0.08f + 0.08f) ? 0.5 : 0.08 / length;
    const float ux = static_cast<float>(dx * k);
    const float uy = static_cast<float>(dy * k);
    const float s = constants().headSin;
    const float c = constants().headCos;
    drawLine(x2, y2, x2 + c * ux - s * uy, y2 + s * ux + c * uy);
    drawLine(x2, y2, x2 + c * ux + s * uy, y2 - s * ux + c * uy);
}

void DCPainter::showText(const char* text) { showTextInField(text, 0); }

void DCPainter::showTextInField(const char* text, int field) {
    // A field the status bar does not have is ignored rather than asserted on.
    if (!statusBar || field < 0 || field >= statusBar->GetFieldsCount()) return;
    statusBar->SetStatusText(wxString::FromUTF8(text), field);
}

void DCPainter::drawVector(const Vec2& origin, const Vec2& vector) {
    // Deliberately 0.3 / 0.2 in double (1.4999999999999998), not 1.5.
    static const double k = 0.3 / 0.2;
    drawArrow(static_cast<float>(origin.x), static_cast<float>(origin.y),
              static_cast<float>(origin.x + k * vector.x),
              static_cast<float>(origin.y + k * vector.y));
}

void DCPainter::drawRotation(const Vec2& p, double angle, double angularVelocity) {
    const double n = std::fabs(angularVelocity) * 50.0;
    // The negated test also returns for a NaN velocity. Passing it means the loop below runs at
    // least once.
    if (!(n / 1.2 > 1.0)) return;
    const double r0 = 0.1f;
    drawLine(static_cast<float>(p.x), static_cast<float>(p.y),
             static_cast<float>(p.x + r0 * std::cos(angle)),
             static_cast<float>(p.y + r0 * std::sin(angle)));
    // drawLine checks the context itself, but the spiral below uses dc directly.
    if (!dc) return;

    const double dir = angularVelocity < 0.0 ? -1.0 : 1.0;
    wxPoint current(deviceX(r0 * std::cos(angle) + p.x), deviceY(r0 * std::sin(angle) + p.y));
    // Each segment turns by 0.08π in the sense of the rotation and comes 0.001 nearer p.
    double theta = angle;
    double r = r0;
    // A velocity of 0.1 gives n = 5 and n / 1.2 of about 4.17, hence four segments. The cap of 49
    // stops the spiral just short of two turns at r = 0.051, so inner below stays positive.
    for (int i = 1; i < n / 1.2 && i <= 49; ++i) {
        theta = angle + dir * i * 4.0 * pi * 0.02;
        r = r0 - i * double(0.05f) * 0.02;
        const wxPoint next(deviceX(p.x + r * std::cos(theta)), deviceY(p.y + r * std::sin(theta)));
        dc->DrawLine(current, next);
        current = next;
    }
    // The head joins the last spiral point to two points 18° back along the turn, 0.04 inside and
    // outside the final radius.
    const double phi = theta - dir * pi / 10.0;
    const double inner = r - 0.04;
    const double outer = r + 0.04;
    dc->DrawLine(
        wxPoint(deviceX(p.x + inner * std::cos(phi)), deviceY(p.y + inner * std::sin(phi))),
        current);
    dc->DrawLine(current, wxPoint(deviceX(p.x + outer * std::cos(phi)),
                                  deviceY(p.y + outer * std::sin(phi))));
}
