/*
 * Collects drawing calls as SVG text and assembles a complete document on request. The base class
 * reduces shapes to whole-pixel primitives, and each primitive appends one element carrying the
 * colours in force at that moment, so later colour changes leave earlier elements alone. Elements
 * keep call order, which in SVG means later ones paint over earlier ones. clear drops the elements
 * but keeps the title and the colours, and document changes nothing, so it can be called
 * repeatedly.
 */
#include "draw/SvgPainter.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string colourText(const Colour& colour) {
    if (colour.transparent) return "none";
    // Exactly room for '#', six hex digits and the terminator: 205, 92, 92 becomes #cd5c5c.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(colour.red), unsigned(colour.green),
                  unsigned(colour.blue));
    return text;
}

// One pass over the input, so the '&' of an inserted entity is not escaped again.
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

SvgPainter::SvgPainter(int width, int height, int originX, int originY, float scale)
    : DevicePainter(static_cast<float>(originX), static_cast<float>(originY), scale, 1, -1),
      width(width),
      height(height),
      fillColour(whiteColour),
      lineColour(blackColour) {}

// The leading space lets the result follow the closing quote of the preceding attribute directly.
std::string SvgPainter::style(bool filled) const {
    return std::string(" fill=\"") + (filled ? colourText(fillColour) : "none") + "\" stroke=\"" +
           colourText(lineColour) + "\"";
}

void SvgPainter::clear() { elements.clear(); }

void SvgPainter::setFillColour(Colour colour) { fillColour = colour; }

void SvgPainter::setLineColour(Colour colour) { lineColour = colour; }

void SvgPainter::showTextInField(const char* text, int field) {
    // Only field 0 has a place in the document, as its title; each call replaces the last one.
    if (field == 0) title = text;
}

void SvgPainter::deviceLine(int x1, int y1, int x2, int y2) {
    elements += "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" +
                std::to_string(x2) + "\" y2=\"" + std::to_string(y2) + "\"" + style(false) + "/>\n";
}

void SvgPainter::deviceEllipse(int x, int y, int width, int height) {
    // The box side is 2·radius, so the halves are exact, also for a negative radius.
    const int radius = width / 2;
    elements += "<circle cx=\"" + std::to_string(x + radius) + "\" cy=\"" +
                std::to_string(y + height / 2) + "\" r=\"" + std::to_string(radius) + "\"" +
                style(true) + "/>\n";
}

void SvgPainter::deviceRectangle(int x, int y, int width, int height) {
    // The mapped height is negative for a positive world height (y points down
    // on the device); SVG wants the top-left corner and positive sizes.
    const int left = width < 0 ? x + width : x;
    // For y = 300 and height = -50 the top becomes 250 and the written height 50.
    const int top = height < 0 ? y + height : y;
    elements += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) +
                "\" width=\"" + std::to_string(std::abs(width)) + "\" height=\"" +
                std::to_string(std::abs(height)) + "\"" + style(true) + "/>\n";
}

void SvgPainter::devicePolygon(const CapsulePolygon& points) {
    std::string list;
    for (const DevicePoint& p : points) {
        if (!list.empty()) list += ' ';
        list += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    elements += "<polygon points=\"" + list + "\" fill-rule=\"evenodd\"" + style(true) + "/>\n";
}

std::string SvgPainter::document() const {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" stroke-width=\"1\">\n";
    if (!title.empty()) doc += "<title>" + escaped(title) + "</title>\n";
    // The white background comes before the elements, since anything written earlier would be
    // hidden beneath it.
    doc += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
           "\" fill=\"#ffffff\" stroke=\"none\"/>\n";
    doc += elements;
    doc += "</svg>\n";
    return doc;
}
