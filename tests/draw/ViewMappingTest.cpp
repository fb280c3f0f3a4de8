#include "draw/ViewMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "draw/Colour.h"
#include "draw/DevicePainter.h"

namespace {

// A device painter that draws nothing: only its mapping is of interest.
class MappingOnly : public DevicePainter {
public:
    MappingOnly() : DevicePainter(0.0f, 400.0f, 100.0f, 1, -1) {}
    void clear() override {}
    void setFillColour(Colour) override {}
    void setLineColour(Colour) override {}
    void showTextInField(const char*, int) override {}

protected:
    void deviceLine(int, int, int, int) override {}
    void deviceEllipse(int, int, int, int) override {}
    void deviceRectangle(int, int, int, int) override {}
    void devicePolygon(const CapsulePolygon&) override {}
};

// The window's start view: world (0, 0) at pixel (0, 400), 100 pixels per unit.
ViewMapping startView() { return ViewMapping(0.0, 400.0, 100.0); }

struct View {
    const char* name;
    double zoomX, zoomY, factor;  // zoom about this pixel by this factor, then
    double panX, panY;            // pan by these pixels
};

const View views[] = {
    {"start", 0, 0, 1.0, 0, 0},
    {"zoomed in about the centre", 300, 200, 1.25 * 1.25 * 1.25, 0, 0},
    {"zoomed out about a corner", 0, 400, 1 / 1.25 / 1.25, 0, 0},
    {"zoomed far in and panned", 517, 33, std::pow(1.25, 20), -1234, 987},
    {"panned only", 0, 0, 1.0, 37, -211},
    {"odd factor", 123, 321, 3.3, 0.5, 0.5},
};

ViewMapping apply(const View& v) {
    ViewMapping m = startView();
    m.zoomAbout(v.zoomX, v.zoomY, v.factor);
    m.panBy(v.panX, v.panY);
    return m;
}

// The painter given a view maps a pixel to the world and back to within the
// pixel it came from (truncation may land one short), and agrees with the
// view's own double-precision mapping.
TEST(ViewMapping, PainterRoundTripsPixelsAtEveryView) {
    for (const View& v : views) {
        const ViewMapping m = apply(v);
        MappingOnly painter;
        m.applyTo(painter);
        EXPECT_FLOAT_EQ(painter.scale, float(m.scale())) << v.name;
        EXPECT_FLOAT_EQ(painter.scaleX, float(m.scale())) << v.name;
        EXPECT_FLOAT_EQ(painter.scaleY, -float(m.scale())) << v.name;
        for (int X : {0, 1, 299, 300, 599, 600, 1919}) {
            for (int Y : {0, 1, 200, 399, 400, 1079}) {
                const float wx = painter.worldX(X);
                const float wy = painter.worldY(Y);
                EXPECT_LE(std::abs(painter.deviceX(wx) - X), 1) << v.name << " x " << X;
                EXPECT_LE(std::abs(painter.deviceY(wy) - Y), 1) << v.name << " y " << Y;
                const double tolerance = 1e-5 * (1.0 + std::fabs(m.worldX(X)));
                EXPECT_NEAR(wx, m.worldX(X), tolerance + 1e-3 / m.scale()) << v.name;
                EXPECT_NEAR(wy, m.worldY(Y), 1e-5 * (1.0 + std::fabs(m.worldY(Y))) + 1e-3 / m.scale())
                    << v.name;
                EXPECT_NEAR(m.deviceX(m.worldX(X)), X, 1e-9) << v.name;
                EXPECT_NEAR(m.deviceY(m.worldY(Y)), Y, 1e-9) << v.name;
            }
        }
    }
}

// The world point under the pixel zoomed about stays under it, also when the
// scale runs into its limits.
TEST(ViewMapping, ZoomKeepsThePointUnderTheCursor) {
    struct Case {
        double x, y, factor, scale;
    };
    const Case cases[] = {
        {300, 200, 1.25, 125.0},
        {17, 388, 1 / 1.25, 80.0},
        {600, 0, 1e9, ViewMapping::maxScale},
        {42, 42, 1e-9, ViewMapping::minScale},
    };
    for (const Case& c : cases) {
        ViewMapping m = startView();
        m.panBy(-50, 30);
        const double wx = m.worldX(c.x);
        const double wy = m.worldY(c.y);
        m.zoomAbout(c.x, c.y, c.factor);
        EXPECT_DOUBLE_EQ(m.scale(), c.scale) << c.factor;
        EXPECT_NEAR(m.worldX(c.x), wx, 1e-12) << c.factor;
        EXPECT_NEAR(m.worldY(c.y), wy, 1e-12) << c.factor;
    }
    // Many notches in and back out return to the start view.
    ViewMapping m = startView();
    for (int i = 0; i < 12; ++i) m.zoomAbout(250, 150, 1.25);
    for (int i = 0; i < 12; ++i) m.zoomAbout(250, 150, 1 / 1.25);
    EXPECT_NEAR(m.scale(), 100.0, 1e-9);
    EXPECT_NEAR(m.originX(), 0.0, 1e-9);
    EXPECT_NEAR(m.originY(), 400.0, 1e-9);
    // Factors that are no zoom change nothing.
    for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ViewMapping n = startView();
        n.zoomAbout(300, 200, bad);
        EXPECT_TRUE(n.isStart()) << bad;
    }
}

// The 6 × 4 arena fitted to areas of several shapes: the largest scale that
// shows it whole, centred; reset returns to the start.
TEST(ViewMapping, FitCentresTheArenaAndResetRestoresTheStart) {
    struct Case {
        int width, height;
        double scale;
    };
    const Case cases[] = {{600, 400, 100.0}, {1200, 800, 200.0}, {600, 800, 100.0},
                          {1200, 400, 100.0}, {301, 1000, 301.0 / 6.0}, {600, 405, 100.0}};
    for (const Case& c : cases) {
        ViewMapping m = startView();
        m.fit(0.0, 0.0, 6.0, 4.0, c.width, c.height);
        EXPECT_DOUBLE_EQ(m.scale(), c.scale) << c.width << "x" << c.height;
        // Equal margins on opposite sides, none negative.
        const double left = m.deviceX(0.0), right = c.width - m.deviceX(6.0);
        const double top = m.deviceY(4.0), bottom = c.height - m.deviceY(0.0);
        EXPECT_NEAR(left, right, 1e-9);
        EXPECT_NEAR(top, bottom, 1e-9);
        EXPECT_GE(std::min(left, top), -1e-9);
        EXPECT_NEAR(std::min(left, top), 0.0, 1e-9) << "touches two sides";
        m.reset();
        EXPECT_TRUE(m.isStart());
    }
    ViewMapping m = startView();
    m.fit(0.0, 0.0, 6.0, 4.0, 0, 400);
    EXPECT_TRUE(m.isStart()) << "an empty area leaves the view alone";
    m.panBy(1, 0);
    EXPECT_FALSE(m.isStart());
}

}  // namespace
