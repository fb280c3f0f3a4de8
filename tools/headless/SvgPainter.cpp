/*
 * Turns drawing calls in world units into SVG text: a shape is mapped to whole pixels, given the
 * colours current at that moment and appended to one string. Colours must therefore be set before
 * the shape they are for, and changing them later leaves earlier shapes alone. Arrows, vectors and
 * rotation marks are broken down into plain lines, which meet in a single function that writes the
 * element. The final document is wrapped around the string without changing it, so it can be asked
 * for repeatedly, between drawing calls too.
 */
#include "headless/SvgPainter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bodies/Vec2.h"

namespace {

constexpr double piDouble = 3.141592653589793;

std::string colourText(const Colour& colour) {
    if (colour.transparent) return "none";
    // Room for "#", six hex digits and the terminator: 255, 128, 0 gives "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(colour.red), unsigned(colour.green),
                  unsigned(colour.blue));
    return text;
}

// Works character by character in one pass, so the "&" of an entity just added is not escaped
// again. Other bytes pass unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// The 1 and -1 handed to the base are the signs of the axes: world y points up, pixel y down.
SvgPainter::SvgPainter(int width, int height, int originX, int originY, float scale)
    : Painter(static_cast<float>(originX), static_cast<float>(originY), scale, 1, -1),
      width(width),
      height(height),
      fillColour(whiteColour),
      lineColour(blackColour),
      cos36(std::cos(static_cast<float>(piDouble / 5.0))),
      sin36(std::sin(static_cast<float>(piDouble / 5.0))),
      cos72(std::cos(static_cast<float>(2.0 * piDouble / 5.0))),
      sin72(std::sin(static_cast<float>(2.0 * piDouble / 5.0))),
      sin22_5(std::sin(static_cast<float>(piDouble / 8.0))),
      cos22_5(std::cos(static_cast<float>(piDouble / 8.0))) {}

int SvgPainter::deviceX(double x) const {
    return static_cast<int>(x * static_cast<double>(scaleX) + static_cast<double>(originX));
}

// With origin 400 and scale 100, y = 1 gives 1 * -100 + 400 = 300. The cast comes after the origin
// is added, so it is the final pixel that is truncated.
int SvgPainter::deviceY(double y) const {
    return static_cast<int>(y * static_cast<double>(scaleY) + static_cast<double>(originY));
}

// Attributes start with a space so that they can follow the geometry directly. Unfilled shapes get
// "none" whatever the fill colour is.
std::string SvgPainter::style(bool filled) const {
    return std::string(" fill=\"") + (filled ? colourText(fillColour) : "none") + "\" stroke=\"" +
           colourText(lineColour) + "\"";
}

// Only the shapes go; the title and the current colours stay.
void SvgPainter::clear() { elements.clear(); }

void SvgPainter::drawCircle(float x, float y, float radius) {
    // The radius is truncated apart from the centre: 0.129 at scale 100 gives 12.
    const int r = static_cast<int>(static_cast<double>(radius) * static_cast<double>(scale));
    elements += "<circle cx=\"" + std::to_string(deviceX(x)) + "\" cy=\"" +
                std::to_string(deviceY(y)) + "\" r=\"" + std::to_string(r) + "\"" + style(true) +
                "/>\n";
}

// Takes pixels already mapped, so that callers can join segments at exactly the same pixel.
void SvgPainter::deviceLine(int x1, int y1, int x2, int y2) {
    elements += "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" +
                std::to_string(x2) + "\" y2=\"" + std::to_string(y2) + "\"" + style(false) + "/>\n";
}

void SvgPainter::drawLine(float x1, float y1, float x2, float y2) {
    deviceLine(deviceX(x1), deviceY(y1), deviceX(x2), deviceY(y2));
}

void SvgPainter::drawRectangle(float x, float y, float width, float height) {
    const int x0 = deviceX(x);
    const int y0 = deviceY(y);
    // Sizes are truncated apart from the corner, so the far edge can fall a pixel short of its own
    // mapping: at scale 100, x = width = 0.996 gives 99 + 99 = 198, not 199.
    const int w = static_cast<int>(static_cast<double>(width) * static_cast<double>(scaleX));
    const int h = static_cast<int>(static_cast<double>(height) * static_cast<double>(scaleY));
    // The mapped height is negative for a positive world height (y points down
    // on the device); SVG wants the top-left corner and positive sizes.
    elements += "<rect x=\"" + std::to_string(w < 0 ? x0 + w : x0) + "\" y=\"" +
                std::to_string(h < 0 ? y0 + h : y0) + "\" width=\"" + std::to_string(std::abs(w)) +
                "\" height=\"" + std::to_string(std::abs(h)) + "\"" + style(true) + "/>\n";
}

void SvgPainter::drawCapsule(float x, float y, float halfLength, float radius, float angle) {
    // (p, q) is the radius laid along the axis, and (ux, uy) leads from the centre to the middle
    // of one rounded end. The offsets below are (p, q) rotated, with the sines and cosines of 36°
    // and 72° also serving for 54° and 18°.
    const float p = radius * std::cos(angle);
    const float q = radius * std::sin(angle);
    const float ux = halfLength * std::cos(angle);
    const float uy = halfLength * std::sin(angle);
    // One rounded end from angle - 90° to angle + 90° in steps of 36°.
    const float offsets[6][2] = {
        {q, -p},
        {cos36 * q + sin36 * p, sin36 * q - cos36 * p},
        {cos72 * q + sin72 * p, sin72 * q - cos72 * p},
        {sin72 * p - cos72 * q, cos72 * p + sin72 * q},
        {sin36 * p - cos36 * q, cos36 * p + sin36 * q},
        {-q, p},
    };
    std::string points;
    const auto addPoint = [&](double px, double py) {
        if (!points.empty()) points += ' ';
        points += std::to_string(deviceX(px)) + "," + std::to_string(deviceY(py));
    };
    for (const auto& o : offsets)
        addPoint(double(x) + double(ux) + double(o[0]), double(y) + double(uy) + double(o[1]));
    // The other end is the first mirrored through the centre. Keeping the same order continues the
    // outline the same way round, so the twelve points close into one polygon whose straight sides
    // join the ends.
    for (const auto& o : offsets)
        addPoint(double(x) - double(ux) - double(o[0]), double(y) - double(uy) - double(o[1]));
    elements += "<polygon points=\"" + points + "\" fill-rule=\"evenodd\"" + style(true) + "/>\n";
}

void SvgPainter::setFillColour(Colour colour) { fillColour = colour; }

void SvgPainter::setLineColour(Colour colour) { lineColour = colour; }

void SvgPainter::drawArrow(float x1, float y1, float x2, float y2) {
    drawLine(x1, y1, x2, y2);
    // Points from the head back to the tail, the direction in which the head strokes run.
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Head strokes are 0.08 long, or half the arrow when it is shorter than twice that.
    const float k = length < 0.08f + 0.08f ? 0.5f : 0.08f / length;
    const float ux = dx * k;
    const float uy = dy * k;
    // The backward direction turned by 22.5° one way, then the other. An arrow 0.4 long has k =
    // 0.2 and strokes of 0.08; one of zero length takes k = 0.5, which avoids dividing by zero.
    drawLine(x2, y2, x2 + cos22_5 * ux - sin22_5 * uy, y2 + sin22_5 * ux + cos22_5 * uy);
    drawLine(x2, y2, x2 + cos22_5 * ux + sin22_5 * uy, y2 - sin22_5 * ux + cos22_5 * uy);
}

void SvgPainter::showText(const char* text) { showTextInField(text, 0); }

void SvgPainter::showTextInField(const char* text, int field) {
    if (field == 0) title = text;
}

void SvgPainter::drawVector(const Vec2& origin, const Vec2& vector) {
    // Vectors are drawn at 1.5 times their length: (0.2, 0) becomes an arrow 0.3 long.
    const double k = 0.3 / 0.2;
    drawArrow(static_cast<float>(origin.x), static_cast<float>(origin.y),
              static_cast<float>(origin.x + k * vector.x),
              static_cast<float>(origin.y + k * vector.y));
}

void SvgPainter::drawRotation(const Vec2& centre, double angle, double angularVelocity) {
    // Sets the number of spiral segments. Speeds up to 0.024 either way draw nothing, not even the
    // radius line.
    const double n = std::fabs(angularVelocity) * 50.0;
    if (n / 1.2 <= 1.0) return;
    const double r0 = static_cast<double>(0.1f);
    drawLine(static_cast<float>(centre.x), static_cast<float>(centre.y),
             static_cast<float>(centre.x + r0 * std::cos(angle)),
             static_cast<float>(centre.y + r0 * std::sin(angle)));
    const double dir = angularVelocity < 0.0 ? -1.0 : 1.0;
    int currentX = deviceX(r0 * std::cos(angle) + centre.x);
    int currentY = deviceY(r0 * std::sin(angle) + centre.y);
    // A spiral of segments turning 14.4° each and closing in on the centre;
    // at least one segment, since n / 1.2 > 1 here.
    double theta = angle;
    double r = r0;
    // A speed of 0.1 gives n = 5 and n / 1.2 = 4.17, so four segments, 57.6° in all. The limit of
    // 49 stops the spiral just short of two turns, with the radius down from 0.1 to 0.051, still
    // positive.
    for (int i = 1; i < n / 1.2 && i <= 49; ++i) {
        theta = angle + dir * i * 4.0 * piDouble * 0.02;
        r = r0 - i * static_cast<double>(0.05f) * 0.02;
        const int nextX = deviceX(centre.x + r * std::cos(theta));
        const int nextY = deviceY(centre.y + r * std::sin(theta));
        deviceLine(currentX, currentY, nextX, nextY);
        currentX = nextX;
        currentY = nextY;
    }
    // The arrowhead at the spiral's end: both strokes meet at the last pixel, coming from 18°
    // behind it, 0.04 inside and 0.04 outside the final radius.
    const double phi = theta - dir * piDouble / 10.0;
    deviceLine(deviceX(centre.x + (r - 0.04) * std::cos(phi)),
               deviceY(centre.y + (r - 0.04) * std::sin(phi)), currentX, currentY);
    deviceLine(currentX, currentY, deviceX(centre.x + (r + 0.04) * std::cos(phi)),
               deviceY(centre.y + (r + 0.04) * std::sin(phi)));
}

std::string SvgPainter::document() const {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" stroke-width=\"1\">\n";
    if (!title.empty()) doc += "<title>" + escaped(title) + "</title>\n";
    // The background goes before the shapes because SVG paints in document order; placed later it
    // would cover them.
    doc += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
           "\" fill=\"#ffffff\" stroke=\"none\"/>\n";
    doc += elements;
    doc += "</svg>\n";
    return doc;
}
