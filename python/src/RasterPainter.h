#pragma once

#include <cstdint>
#include <vector>

#include "draw/Colour.h"
#include "draw/DevicePainter.h"

// A painter that draws into an RGB pixel buffer (rows top to bottom, three
// bytes a pixel): the picture the SVG painter describes, with the same mapping
// and shapes, for callers that want an image array rather than a document
// (an environment's render). Outlines are one pixel wide and not smoothed;
// shapes are filled before their outlines are drawn, as SVG paints them.
class RasterPainter : public DevicePainter {
public:
    // The window uses origin (0, 400), scale 100 and a 600 × 400 picture.
    RasterPainter(int width, int height, int originX, int originY, float scale);

    void clear() override;
    void setFillColour(Colour colour) override;
    void setLineColour(Colour colour) override;
    void showTextInField(const char*, int) override {}

    int width() const { return pixelsWide; }
    int height() const { return pixelsHigh; }
    // width × height × 3 bytes.
    const std::vector<std::uint8_t>& pixels() const { return buffer; }

protected:
    void deviceLine(int x1, int y1, int x2, int y2) override;
    void deviceEllipse(int x, int y, int width, int height) override;
    void deviceRectangle(int x, int y, int width, int height) override;
    void devicePolygon(const CapsulePolygon& points) override;

private:
    int pixelsWide;
    int pixelsHigh;
    Colour fillColour;
    Colour lineColour;
    std::vector<std::uint8_t> buffer;

    void plot(long x, long y, const Colour& colour);
    // Pixels from x0 to x1 (inclusive, clipped) on row y.
    void span(long x0, long x1, long y, const Colour& colour);
};
