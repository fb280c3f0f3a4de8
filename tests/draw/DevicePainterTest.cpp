#include "draw/DevicePainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bodies/Vec2.h"
#include "draw/Colour.h"

namespace {

// Records the device primitives it receives, and the world coordinates of
// every drawLine, so that shapes can be checked both in pixels and in world
// units. Set up like the window: origin (0, 400), 100 pixels per unit, y up.
class RecordingDevice : public DevicePainter {
public:
    struct Segment {
        float x1, y1, x2, y2;
        double length() const { return std::hypot(double(x2) - x1, double(y2) - y1); }
    };
    struct Primitive {
        std::string name;
        std::vector<int> args;
    };
    std::vector<Segment> worldLines;
    std::vector<Primitive> primitives;
    std::vector<std::string> texts;  // "field:text"

    RecordingDevice() : DevicePainter(0.0f, 400.0f, 100.0f, 1, -1) {}

    void drawLine(float x1, float y1, float x2, float y2) override {
        worldLines.push_back({x1, y1, x2, y2});
        DevicePainter::drawLine(x1, y1, x2, y2);
    }
    void clear() override {}
    void setFillColour(Colour) override {}
    void setLineColour(Colour) override {}
    void showTextInField(const char* text, int field) override {
        texts.push_back(std::to_string(field) + ":" + text);
    }

    // The device lines in order, each as {x1, y1, x2, y2}.
    std::vector<std::vector<int>> deviceLines() const {
        std::vector<std::vector<int>> lines;
        for (const Primitive& p : primitives)
            if (p.name == "line") lines.push_back(p.args);
        return lines;
    }

protected:
    void deviceLine(int x1, int y1, int x2, int y2) override {
        primitives.push_back({"line", {x1, y1, x2, y2}});
    }
    void deviceEllipse(int x, int y, int width, int height) override {
        primitives.push_back({"ellipse", {x, y, width, height}});
    }
    void deviceRectangle(int x, int y, int width, int height) override {
        primitives.push_back({"rectangle", {x, y, width, height}});
    }
    void devicePolygon(const CapsulePolygon& points) override {
        std::vector<int> args;
        for (const DevicePoint& p : points) args.insert(args.end(), {p.x, p.y});
        primitives.push_back({"polygon", args});
    }
};

TEST(DevicePainter, MapsWorldToPixelsTruncatingTowardZero) {
    const RecordingDevice painter;
    struct Case {
        double x, y;
        int X, Y;
    };
    const Case cases[] = {
        {0.0, 0.0, 0, 400},      {6.0, 4.0, 600, 0},       {3.0, 2.0, 300, 200},
        {-0.005, 4.005, 0, 0},  // -0.5 and -0.5 truncate to 0, not -1
        {0.999, 0.001, 99, 399}, {-0.015, 4.015, -1, -1}, {-0.025, 4.025, -2, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(painter.deviceX(c.x), c.X) << "x " << c.x;
        EXPECT_EQ(painter.deviceY(c.y), c.Y) << "y " << c.y;
    }
    EXPECT_EQ(painter.deviceLengthX(0.5), 50);
    EXPECT_EQ(painter.deviceLengthY(0.5), -50);
    EXPECT_EQ(painter.deviceRadius(0.255), 25);
}

TEST(DevicePainter, MapsPixelsBackToWorld) {
    const RecordingDevice painter;
    struct Case {
        int X, Y;
        float x, y;
    };
    const Case cases[] = {
        {300, 200, 3.0f, 2.0f}, {0, 0, 0.0f, 4.0f}, {600, 400, 6.0f, 0.0f}, {10, 403, 0.1f, -0.03f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(painter.worldX(c.X), c.x);
        EXPECT_FLOAT_EQ(painter.worldY(c.Y), c.y);
    }
}

TEST(DevicePainter, FarAwayAndNanCoordinatesStayInsideTheIntegerRange) {
    RecordingDevice painter;
    const int limit = static_cast<int>(DevicePainter::deviceLimit);
    EXPECT_EQ(painter.deviceX(1e300), limit);
    EXPECT_EQ(painter.deviceY(1e300), -limit);
    EXPECT_EQ(painter.deviceX(std::nan("")), 0);
    // The circle's box is formed from clamped values, so it cannot overflow either.
    const float huge = std::numeric_limits<float>::max();
    painter.drawCircle(huge, -huge, huge);
    ASSERT_EQ(painter.primitives.size(), 1u);
    EXPECT_EQ(painter.primitives[0].args, (std::vector<int>{0, 0, 2 * limit, 2 * limit}));
}

TEST(DevicePainter, ShapesReachTheDeviceInMappedPixels) {
    struct Case {
        const char* what;
        void (*draw)(RecordingDevice&);
        const char* primitive;
        std::vector<int> args;
    };
    const Case cases[] = {
        // The box of centre ± radius: at (90, 290), 20 × 20.
        {"circle", [](RecordingDevice& p) { p.drawCircle(1.0f, 1.0f, 0.1f); }, "ellipse",
         {90, 290, 20, 20}},
        // Both ends truncate toward zero: -0.9 pixels is column 0.
        {"line", [](RecordingDevice& p) { p.drawLine(-0.009f, 3.0f, 2.0f, 1.0f); }, "line",
         {0, 100, 200, 300}},
        // From the mapped corner with the signed mapped sizes: y grows downward.
        {"rectangle", [](RecordingDevice& p) { p.drawRectangle(1.0f, 1.0f, 0.5f, 0.2f); },
         "rectangle", {100, 300, 50, -20}},
    };
    for (const Case& c : cases) {
        RecordingDevice painter;
        c.draw(painter);
        ASSERT_EQ(painter.primitives.size(), 1u) << c.what;
        EXPECT_EQ(painter.primitives[0].name, c.primitive) << c.what;
        EXPECT_EQ(painter.primitives[0].args, c.args) << c.what;
    }
}

TEST(DevicePainter, CapsulePolygonPoints) {
    RecordingDevice painter;
    // Half length 0.3, radius 0.1, centred at (3, 2). Lying along x, the end
    // in direction angle is the right one, walked from its bottom (screen y
    // 210) up; x + 0.3 is 3.29999995 in single precision, so column 329.
    const DevicePainter::CapsulePolygon lyingExpected = {{
        {329, 210}, {335, 208}, {339, 203}, {339, 196}, {335, 191}, {329, 190},
        {270, 190}, {264, 191}, {260, 196}, {260, 203}, {264, 208}, {270, 210},
    }};
    // Standing at 90 degrees, the end in direction angle is the upper one.
    const DevicePainter::CapsulePolygon standingExpected = {{
        {309, 170}, {308, 164}, {303, 160}, {296, 160}, {291, 164}, {290, 170},
        {290, 229}, {291, 235}, {296, 239}, {303, 239}, {308, 235}, {309, 229},
    }};
    const auto lying = painter.capsulePolygon(3.0f, 2.0f, 0.3f, 0.1f, 0.0f);
    const auto standing =
        painter.capsulePolygon(3.0f, 2.0f, 0.3f, 0.1f, static_cast<float>(M_PI / 2));
    for (int i = 0; i < DevicePainter::capsulePointCount; ++i) {
        EXPECT_EQ(lying[i], lyingExpected[i]) << "lying, point " << i;
        EXPECT_EQ(standing[i], standingExpected[i]) << "standing, point " << i;
    }

    // drawCapsule hands exactly these points to the device, as one polygon.
    painter.drawCapsule(3.0f, 2.0f, 0.3f, 0.1f, 0.0f);
    ASSERT_EQ(painter.primitives.size(), 1u);
    EXPECT_EQ(painter.primitives[0].name, "polygon");
    std::vector<int> lyingArgs;
    for (const DevicePoint& p : lyingExpected) lyingArgs.insert(lyingArgs.end(), {p.x, p.y});
    EXPECT_EQ(painter.primitives[0].args, lyingArgs);
}

TEST(DevicePainter, CapsuleOfZeroLengthIsADecagonWithTwoDoubledPoints) {
    const RecordingDevice painter;
    const auto p = painter.capsulePolygon(3.0f, 2.0f, 0.0f, 0.2f, 0.7f);
    EXPECT_EQ(p[5], p[6]);
    EXPECT_EQ(p[11], p[0]);
    for (const DevicePoint& q : p) {
        const double r = std::hypot(q.x - 300.0, q.y - 200.0);
        EXPECT_NEAR(r, 20.0, 1.5);
    }
}

TEST(DevicePainter, ArrowHeadStrokes) {
    struct Case {
        float x1, y1, x2, y2;
        double stroke;  // expected length of each head stroke
    };
    const Case cases[] = {
        {1.0f, 1.0f, 2.0f, 1.0f, 0.08},  // long arrow: fixed strokes
        {1.0f, 1.0f, 1.0f, 1.1f, 0.05},  // shorter than 0.16: half the arrow
        {2.0f, 2.0f, 2.0f, 2.0f, 0.0},   // zero length: no division, no NaN
    };
    for (const Case& c : cases) {
        RecordingDevice painter;
        painter.drawArrow(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(painter.worldLines.size(), 3u);
        EXPECT_EQ(painter.deviceLines().size(), 3u);
        const double shaftAngle = std::atan2(double(c.y1) - c.y2, double(c.x1) - c.x2);
        for (int i = 1; i <= 2; ++i) {
            const RecordingDevice::Segment& s = painter.worldLines[i];
            EXPECT_FLOAT_EQ(s.x1, c.x2);
            EXPECT_FLOAT_EQ(s.y1, c.y2);
            EXPECT_NEAR(s.length(), c.stroke, 1e-6);
            if (c.stroke == 0.0) continue;
            // The strokes lie 22.5 degrees either side of the way back to the tail.
            const double a = std::atan2(double(s.y2) - s.y1, double(s.x2) - s.x1);
            const double turn = std::remainder(a - shaftAngle, 2 * M_PI);
            EXPECT_NEAR(turn, i == 1 ? M_PI / 8 : -M_PI / 8, 1e-5);
        }
    }
}

TEST(DevicePainter, VectorIsAnArrowScaledByThreeHalves) {
    RecordingDevice painter;
    painter.drawVector(Vec2(1.0, 2.0), Vec2(0.2, -0.4));
    ASSERT_EQ(painter.worldLines.size(), 3u);
    const RecordingDevice::Segment& shaft = painter.worldLines[0];
    EXPECT_FLOAT_EQ(shaft.x1, 1.0f);
    EXPECT_FLOAT_EQ(shaft.y1, 2.0f);
    EXPECT_FLOAT_EQ(shaft.x2, 1.3f);
    EXPECT_FLOAT_EQ(shaft.y2, 1.4f);
}

TEST(DevicePainter, RotationSpiralGrowsWithAngularVelocity) {
    struct Case {
        double angularVelocity;
        std::size_t segments;  // spiral segments; 0: nothing drawn at all
    };
    const Case cases[] = {
        {0.0, 0},  {0.024, 0}, {-0.024, 0}, {std::nan(""), 0},
        {0.05, 2}, {-0.05, 2}, {0.3, 12},   {10.0, 49},
    };
    for (const Case& c : cases) {
        RecordingDevice painter;
        painter.drawRotation(Vec2(3.0, 2.0), 0.3, c.angularVelocity);
        const auto lines = painter.deviceLines();
        if (c.segments == 0) {
            EXPECT_TRUE(painter.primitives.empty()) << c.angularVelocity;
            EXPECT_TRUE(painter.worldLines.empty()) << c.angularVelocity;
            continue;
        }
        // The radius line through drawLine, then the spiral and its two head strokes.
        ASSERT_EQ(painter.worldLines.size(), 1u) << c.angularVelocity;
        ASSERT_EQ(lines.size(), 1 + c.segments + 2) << c.angularVelocity;
        // One connected path of spiral segments, ending at the head's point.
        for (std::size_t i = 2; i <= c.segments; ++i) {
            EXPECT_EQ(lines[i][0], lines[i - 1][2]) << c.angularVelocity << " segment " << i;
            EXPECT_EQ(lines[i][1], lines[i - 1][3]) << c.angularVelocity << " segment " << i;
        }
        const std::vector<int>& last = lines[c.segments];
        const std::vector<int>& inner = lines[c.segments + 1];
        const std::vector<int>& outer = lines[c.segments + 2];
        EXPECT_EQ((std::vector<int>{inner[2], inner[3]}), (std::vector<int>{last[2], last[3]}));
        EXPECT_EQ((std::vector<int>{outer[0], outer[1]}), (std::vector<int>{last[2], last[3]}));
    }
}

TEST(DevicePainter, RotationSpiralTurnsWithTheAngularVelocity) {
    // From the radius line at angle 0 around (300, 200), each segment turns
    // 14.4 degrees in the sense of the rotation: counter-clockwise on the
    // screen (upward first) for w > 0, clockwise for w < 0. The head strokes
    // are set back from the tip, so that the head points on along the turn.
    for (const double w : {0.05, -0.05}) {
        const double sense = w > 0.0 ? 1.0 : -1.0;
        // How far a device point has turned from angle 0 in the sense of the rotation.
        const auto turned = [sense](int x, int y) {
            return sense * std::atan2(200.0 - y, x - 300.0);
        };
        RecordingDevice painter;
        painter.drawRotation(Vec2(3.0, 2.0), 0.0, w);
        const auto lines = painter.deviceLines();
        ASSERT_EQ(lines.size(), 5u);
        // The radius line ends at 3.1f, column 309; the spiral starts from the
        // tip mapped in double, 3.10000000149, column 310.
        EXPECT_EQ(lines[0], (std::vector<int>{300, 200, 309, 200})) << w;
        EXPECT_EQ(lines[1][0], 310) << w;
        EXPECT_EQ(lines[1][1], 200) << w;
        const double first = turned(lines[1][2], lines[1][3]);
        const double tip = turned(lines[2][2], lines[2][3]);
        EXPECT_GT(first, 0.0) << w;
        EXPECT_GT(tip, first) << w;
        const double inner = turned(lines[3][0], lines[3][1]);
        const double outer = turned(lines[4][2], lines[4][3]);
        EXPECT_GT(inner, 0.0) << w;
        EXPECT_LT(inner, tip) << w;
        EXPECT_GT(outer, 0.0) << w;
        EXPECT_LT(outer, tip) << w;
    }
}

TEST(DevicePainter, ShowTextGoesToFieldZero) {
    RecordingDevice painter;
    painter.showText("Step: 7");
    EXPECT_EQ(painter.texts, (std::vector<std::string>{"0:Step: 7"}));
}

}  // namespace
