#pragma once

class Painter;

// The window's world-to-device mapping as the person moves the view: an origin
// (device pixel of world (0, 0)) and a scale (pixels per world unit), with
// device y growing as world y falls. Kept in double precision so that many
// zoom and pan steps do not drift; a painter takes it in single precision.
class ViewMapping {
public:
    static constexpr double minScale = 10.0;     // pixels per world unit
    static constexpr double maxScale = 10000.0;

    // The start view, which reset() returns to.
    ViewMapping(double originX, double originY, double scale);

    double originX() const { return x0; }
    double originY() const { return y0; }
    double scale() const { return s; }
    // Whether the mapping is the start view.
    bool isStart() const;

    // World coordinates of a device position (fractional pixels allowed), and back.
    double worldX(double deviceX) const { return (deviceX - x0) / s; }
    double worldY(double deviceY) const { return (y0 - deviceY) / s; }
    double deviceX(double worldX) const { return worldX * s + x0; }
    double deviceY(double worldY) const { return y0 - worldY * s; }

    // Multiplies the scale by factor, kept within [minScale, maxScale], so
    // that the world point at device (x, y) stays there. A factor that is not
    // a positive finite number changes nothing.
    void zoomAbout(double deviceX, double deviceY, double factor);
    // Moves the picture by (dx, dy) pixels.
    void panBy(double dx, double dy);
    // The largest scale at which the world rectangle from (left, bottom) of
    // width × height units fits a device area of areaWidth × areaHeight
    // pixels, with the rectangle centred in it. Empty sizes change nothing.
    void fit(double left, double bottom, double width, double height, int areaWidth, int areaHeight);
    // Back to the start view.
    void reset();

    // Gives painter this mapping.
    void applyTo(Painter& painter) const;

private:
    double startX0;
    double startY0;
    double startScale;
    double x0;
    double y0;
    double s;
};
