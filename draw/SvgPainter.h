#pragma once

#include <string>

#include "draw/Colour.h"
#include "draw/DevicePainter.h"

// A painter that records a picture as an SVG document instead of drawing on a
// device. The mapping and the shapes come from DevicePainter, as for the
// window's painter, so the picture has the window's pixels: a white background
// of width × height pixels, outlines one pixel wide, the transparent colour as
// "none". Texts are not part of the picture; the last one for field 0 becomes
// the document title.
class SvgPainter : public DevicePainter {
public:
    // The window uses origin (0, 400), scale 100 and a 600 × 400 picture.
    SvgPainter(int width, int height, int originX, int originY, float scale);

    void clear() override;
    void setFillColour(Colour colour) override;
    void setLineColour(Colour colour) override;
    void showTextInField(const char* text, int field) override;

    // The complete document: XML declaration, the svg element with the
    // background and everything drawn since the last clear.
    std::string document() const;

protected:
    void deviceLine(int x1, int y1, int x2, int y2) override;
    // Written as a circle: the painter's ellipses are circles in square boxes of even side.
    void deviceEllipse(int x, int y, int width, int height) override;
    void deviceRectangle(int x, int y, int width, int height) override;
    void devicePolygon(const CapsulePolygon& points) override;

private:
    int width;
    int height;
    Colour fillColour;
    Colour lineColour;
    std::string elements;  // drawn shapes, one per line
    std::string title;

    std::string style(bool filled) const;
};
