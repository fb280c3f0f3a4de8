/*
 * Rasterises lines, circles, rectangles and polygons, given in whole device coordinates, into a
 * buffer of RGB bytes. Fills are cut into horizontal runs by span and outlines are walked by
 * deviceLine; both end in plot, which drops pixels outside the picture. The shapes share the
 * current fill and line colours, so these must be set before a shape is drawn. Later drawing
 * overwrites earlier drawing without blending, hence each shape fills first and outlines second.
 */
#include "RasterPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The picture starts white. The sizes are widened before they are multiplied so that the product
// is not formed in int; 600 × 400 gives 720000 bytes. Width and height must not be negative, as
// the cast would turn them into huge sizes.
RasterPainter::RasterPainter(int width, int height, int originX, int originY, float scale)
    : DevicePainter(static_cast<float>(originX), static_cast<float>(originY), scale, 1, -1),
      pixelsWide(width),
      pixelsHigh(height),
      fillColour(whiteColour),
      lineColour(blackColour),
      buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255) {}

void RasterPainter::clear() { std::fill(buffer.begin(), buffer.end(), std::uint8_t{255}); }

void RasterPainter::setFillColour(Colour colour) { fillColour = colour; }

void RasterPainter::setLineColour(Colour colour) { lineColour = colour; }

void RasterPainter::plot(long x, long y, const Colour& colour) {
    // The bounds test has to come before the index is formed, since callers pass coordinates far
    // outside the picture.
    if (colour.transparent || x < 0 || y < 0 || x >= pixelsWide || y >= pixelsHigh) return;
    // Rows are stored one after another: in a picture 600 wide, pixel (2, 1) starts at byte (600 +
    // 2) × 3 = 1806.
    std::uint8_t* p = &buffer[(static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelsWide) +
                               static_cast<std::size_t>(x)) * 3];
    p[0] = colour.red;
    p[1] = colour.green;
    p[2] = colour.blue;
}

void RasterPainter::span(long x0, long x1, long y, const Colour& colour) {
    if (colour.transparent || y < 0 || y >= pixelsHigh) return;
    // Clipping before the loop keeps a very long run cheap: from -5 to 3 only 0 to 3 are visited.
    // A run that is empty or wholly off the picture ends with x0 above x1 and draws nothing.
    x0 = std::max(x0, 0L);
    x1 = std::min(x1, static_cast<long>(pixelsWide) - 1);
    for (long x = x0; x <= x1; ++x) plot(x, y, colour);
}

void RasterPainter::deviceLine(int x1, int y1, int x2, int y2) {
    if (lineColour.transparent) return;
    // Bresenham's line; coordinates can be far off the picture (a body flung
    // away), so the walk is cut to the part that can reach it.
    long x = x1, y = y1;
    const long dx = std::labs(static_cast<long>(x2) - x1), sx = x1 < x2 ? 1 : -1;
    // dy is kept at zero or below, so one error term, starting at dx + dy, serves every direction
    // of the line.
    const long dy = -std::labs(static_cast<long>(y2) - y1), sy = y1 < y2 ? 1 : -1;
    const long limit = 4L * (pixelsWide + pixelsHigh);
    if (std::max(dx, -dy) > limit) {
        // Too long to walk pixel by pixel: sample it instead.
        const int samples = 4 * (pixelsWide + pixelsHigh);
        // The work stays the same however long the line is: 4001 samples for a 600 × 400 picture.
        // The differences are taken in double because x2 - x1 could overflow an int.
        for (int i = 0; i <= samples; ++i) {
            const double t = static_cast<double>(i) / samples;
            plot(std::lround(x1 + t * (static_cast<double>(x2) - x1)),
                 std::lround(y1 + t * (static_cast<double>(y2) - y1)), lineColour);
        }
        return;
    }
    long error = dx + dy;
    while (true) {
        plot(x, y, lineColour);
        // Tested after plotting, so both ends are drawn and a line of no length still gives one
        // pixel.
        if (x == x2 && y == y2) break;
        // Taken once before both tests, because the first one changes error. From (0, 0) to (3, 1)
        // error starts at 2 and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void RasterPainter::deviceEllipse(int x, int y, int width, int height) {
    // A circle in a square box of even side, as drawCircle makes it.
    const double r = std::abs(width) / 2.0;
    const double cx = x + width / 2.0;
    const double cy = y + height / 2.0;
    if (r > pixelsWide + pixelsHigh) return;  // nothing of it is sensible to draw
    const long top = static_cast<long>(std::floor(cy - r));
    const long bottom = static_cast<long>(std::ceil(cy + r));
    for (long row = std::max(top, 0L); row <= std::min(bottom, static_cast<long>(pixelsHigh) - 1); ++row) {
        const double dy = row + 0.5 - cy;
        // Also keeps the square root's argument from going negative, as the rounded-out row range
        // can include a row whose centre misses the circle.
        if (std::fabs(dy) > r) continue;
        const double half = std::sqrt(r * r - dy * dy);
        // The right end is exclusive, hence the - 1. With r = 2 and centre (12, 12), row 10 has dy
        // = -1.5 and half about 1.32, which fills pixels 11 and 12.
        span(std::lround(cx - half), std::lround(cx + half) - 1, row, fillColour);
    }
    if (lineColour.transparent) return;
    // About four chords per unit of radius keep each near 1.6 pixels long; small circles get at
    // least 16. A radius of 50 gives 200.
    const int segments = std::max(16, static_cast<int>(r * 4.0));
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2.0 * M_PI * i / segments;
        const double a1 = 2.0 * M_PI * (i + 1) / segments;
        deviceLine(static_cast<int>(std::lround(cx + r * std::cos(a0))),
                   static_cast<int>(std::lround(cy + r * std::sin(a0))),
                   static_cast<int>(std::lround(cx + r * std::cos(a1))),
                   static_cast<int>(std::lround(cy + r * std::sin(a1))));
    }
}

void RasterPainter::deviceRectangle(int x, int y, int width, int height) {
    // A negative width or height is allowed: x = 10 with width -4 gives left 6 and right 10,
    // filling columns 6 to 9 with outlines at 6 and 10.
    const long left = std::min<long>(x, static_cast<long>(x) + width);
    const long right = std::max<long>(x, static_cast<long>(x) + width);
    const long top = std::min<long>(y, static_cast<long>(y) + height);
    const long bottom = std::max<long>(y, static_cast<long>(y) + height);
    for (long row = std::max(top, 0L); row < std::min(bottom, static_cast<long>(pixelsHigh)); ++row)
        span(left, right - 1, row, fillColour);
    // Brings the corners back into int range for deviceLine. The sides run along the axes, so
    // moving a far corner inwards does not shift the visible part.
    const auto clip = [](long v) { return static_cast<int>(std::clamp(v, -100000L, 100000L)); };
    deviceLine(clip(left), clip(top), clip(right), clip(top));
    deviceLine(clip(right), clip(top), clip(right), clip(bottom));
    deviceLine(clip(right), clip(bottom), clip(left), clip(bottom));
    deviceLine(clip(left), clip(bottom), clip(left), clip(top));
}

void RasterPainter::devicePolygon(const CapsulePolygon& points) {
    long top = points[0].y, bottom = points[0].y;
    for (const DevicePoint& p : points) {
        top = std::min<long>(top, p.y);
        bottom = std::max<long>(bottom, p.y);
    }
    // Odd-even scanline fill at pixel centres.
    for (long row = std::max(top, 0L); row <= std::min(bottom, static_cast<long>(pixelsHigh) - 1); ++row) {
        const double yc = row + 0.5;
        double crossings[capsulePointCount];
        int n = 0;
        for (int i = 0; i < capsulePointCount; ++i) {
            const DevicePoint& a = points[static_cast<std::size_t>(i)];
            const DevicePoint& b = points[static_cast<std::size_t>((i + 1) % capsulePointCount)];
            // Counts an edge only if its ends lie on different sides of the row's centre. This
            // leaves out horizontal edges, so the division below never has a zero divisor, and a
            // closed outline yields an even number of crossings.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            crossings[n++] = a.x + (yc - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
        }
        // At most twelve crossings: an insertion sort (std::sort's unrolled
        // start trips a false out-of-bounds warning of g++ 12 on so small an array).
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && crossings[j - 1] > crossings[j]; --j)
                std::swap(crossings[j - 1], crossings[j]);
        // Sorted crossings pair up as entry and exit: 3.2 and 7.8 fill pixels 3 to 7.
        for (int i = 0; i + 1 < n; i += 2)
            span(std::lround(crossings[i]), std::lround(crossings[i + 1]) - 1, row, fillColour);
    }
    for (int i = 0; i < capsulePointCount; ++i) {
        const DevicePoint& a = points[static_cast<std::size_t>(i)];
        const DevicePoint& b = points[static_cast<std::size_t>((i + 1) % capsulePointCount)];
        deviceLine(a.x, a.y, b.x, b.y);
    }
}
