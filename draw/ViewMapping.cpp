/*
 * Keeps a movable view beside an unchanging start view; zooming, panning and fitting alter only
 * the former, and a painter sees the change once applyTo() runs.
 */
#include "draw/ViewMapping.h"

#include <algorithm>
#include <cmath>

#include "draw/Painter.h"

ViewMapping::ViewMapping(double originX, double originY, double scale)
    : startX0(originX), startY0(originY), startScale(scale), x0(originX), y0(originY), s(scale) {}

bool ViewMapping::isStart() const { return x0 == startX0 && y0 == startY0 && s == startScale; }

void ViewMapping::zoomAbout(double deviceX, double deviceY, double factor) {
    // The negated comparison also rejects NaN.
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    // The anchor must be read before s changes. With x0 = 100, s = 50 and deviceX = 200 it is 2;
    // factor 2 then gives x0 = 0, and 2 still maps to 200.
    const double wx = worldX(deviceX);
    const double wy = worldY(deviceY);
    s = std::clamp(s * factor, minScale, maxScale);
    x0 = deviceX - wx * s;
    y0 = deviceY + wy * s;
}

void ViewMapping::panBy(double dx, double dy) {
    x0 += dx;
    y0 += dy;
}

void ViewMapping::fit(double left, double bottom, double width, double height, int areaWidth,
                      int areaHeight) {
    if (!(width > 0.0) || !(height > 0.0) || areaWidth <= 0 || areaHeight <= 0) return;
    s = std::clamp(std::min(areaWidth / width, areaHeight / height), minScale, maxScale);
    x0 = (areaWidth - width * s) / 2.0 - left * s;
    // Plus signs because device y runs downwards: this puts the bottom edge at (areaHeight +
    // height * s) / 2.
    y0 = (areaHeight + height * s) / 2.0 + bottom * s;
}

void ViewMapping::reset() {
    x0 = startX0;
    y0 = startY0;
    s = startScale;
}

void ViewMapping::applyTo(Painter& painter) const {
    painter.setMapping(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(s));
}
