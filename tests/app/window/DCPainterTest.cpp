/*
 * Draws world coordinates through a DCPainter onto a bitmap in memory and checks single pixels of
 * the result. With origin (0, 400) and 100 pixels per unit, world (x, y) lands at column 100x and
 * row 400 - 100y, so (1, 1) is pixel (100, 300). The fixture prepares a white bitmap, and
 * picture() reads it back after the drawing. Two tests use painters of their own, one without a
 * device context and one with a status bar.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include "bodies/Vec2.h"
#include "draw/Colour.h"
#include "app/window/DCPainter.h"

namespace {

// A DCPainter that also remembers the world coordinates of every drawLine it
// is asked for, so that lines drawn through the painter can be told apart from
// those that go to the device context directly.
class ProbePainter : public DCPainter {
public:
    struct Segment {
        float x1, y1, x2, y2;
    };
    std::vector<Segment> lines;

    using DCPainter::DCPainter;
    // Being virtual, this also catches drawLine calls DCPainter makes on itself; passing them on
    // keeps the pixels unchanged.
    void drawLine(float x1, float y1, float x2, float y2) override {
        lines.push_back({x1, y1, x2, y2});
        DCPainter::drawLine(x1, y1, x2, y2);
    }
};

// The demo's picture: 600 × 400 pixels, origin (0, 400), 100 pixels per unit,
// white background, black line, transparent fill.
class DCPainterTest : public ::testing::Test {
protected:
    // Declared before dc because members are built in order and destroyed in reverse: dc selects
    // the bitmap and must let go of it first.
    wxBitmap bitmap{600, 400, 24};
    wxMemoryDC dc{bitmap};
    ProbePainter painter{0, 400, 100.0f, nullptr};

    void SetUp() override {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        painter.setDC(&dc);
        painter.setLineColour(blackColour);
        painter.setFillColour(transparentColour);
    }

    wxImage picture() {
        // The bitmap must not be selected into a device context while it is converted; selecting
        // it again lets a test go on drawing.
        dc.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        dc.SelectObject(bitmap);
        return image;
    }

    static bool dark(const wxImage& image, int x, int y) {
        // Dark and white leave a gap between them, so a half-tone pixel passes neither check.
        return image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128;
    }
    static bool white(const wxImage& image, int x, int y) {
        return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 &&
               image.GetBlue(x, y) == 255;
    }
    static int nonWhiteCount(const wxImage& image) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) n += !white(image, x, y);
        return n;
    }
};

TEST_F(DCPainterTest, CircleOutlineFollowsTheMappedBox) {
    // Box at (90, 290), 20 × 20; this port strokes the ellipse on the box's
    // edges, columns 90 and 110 and rows 290 and 310.
    painter.drawCircle(1.0f, 1.0f, 0.1f);
    const wxImage image = picture();
    for (auto [x, y] : {std::pair{90, 300}, {110, 300}, {100, 290}, {100, 310}}) {
        EXPECT_TRUE(dark(image, x, y)) << x << "," << y;
    }
    // One pixel beyond each edge, plus the centre, which the transparent fill leaves white.
    for (auto [x, y] : {std::pair{89, 300}, {111, 300}, {100, 289}, {100, 311}, {100, 300}}) {
        EXPECT_TRUE(white(image, x, y)) << x << "," << y;
    }
}

TEST_F(DCPainterTest, FillColourPaintsInteriorsAndTransparentLeavesThem) {
    painter.setFillColour(Colour(255, 0, 0, false));
    painter.drawCircle(1.0f, 1.0f, 0.1f);
    painter.setFillColour(transparentColour);
    painter.drawCircle(3.0f, 1.0f, 0.1f);
    const wxImage image = picture();
    EXPECT_EQ(image.GetRed(100, 300), 255);
    // White has a red value of 255 too; the zero green is what shows the fill.
    EXPECT_EQ(image.GetGreen(100, 300), 0);
    EXPECT_TRUE(white(image, 300, 300));
    EXPECT_TRUE(dark(image, 290, 300));
}

TEST_F(DCPainterTest, TransparentLineColourDrawsNoOutline) {
    painter.setLineColour(transparentColour);
    painter.drawCircle(1.0f, 1.0f, 0.1f);
    painter.drawLine(0.0f, 2.0f, 6.0f, 2.0f);
    EXPECT_EQ(nonWhiteCount(picture()), 0);
}

TEST_F(DCPainterTest, LineEndsTruncateTowardZero) {
    // x = -0.009 maps to -0.9: toward zero that is column 0, rounding down
    // would put the line off the picture.
    painter.drawLine(-0.009f, 3.0f, -0.009f, 1.0f);
    const wxImage image = picture();
    EXPECT_TRUE(dark(image, 0, 200));
}

TEST_F(DCPainterTest, RectangleCoversWorldXToXPlusWidthAndYToYPlusHeight) {
    painter.setFillColour(blackColour);
    painter.drawRectangle(1.0f, 1.0f, 0.5f, 0.2f);  // pixels x 100..150, y 280..300
    const wxImage image = picture();
    EXPECT_TRUE(dark(image, 125, 290));
    EXPECT_TRUE(dark(image, 101, 281));
    EXPECT_TRUE(white(image, 125, 275));
    // Had the height gone down the screen from y = 1, the rectangle would cover rows 300 to 320
    // and this pixel would be dark.
    EXPECT_TRUE(white(image, 125, 305));
    EXPECT_TRUE(white(image, 155, 290));
}

TEST_F(DCPainterTest, CapsuleIsFilledWithTheOddEvenRule) {
    painter.setFillColour(blackColour);
    painter.drawCapsule(3.0f, 2.0f, 0.3f, 0.1f, 0.0f);
    const wxImage image = picture();
    EXPECT_TRUE(dark(image, 300, 200));
    // 0.3 plus 0.1 reaches 40 pixels from the centre at column 300, so 335 lies in the rounded end
    // and 345 beyond it.
    EXPECT_TRUE(dark(image, 335, 200));
    EXPECT_TRUE(white(image, 300, 215));
    EXPECT_TRUE(white(image, 345, 200));
}

TEST_F(DCPainterTest, SlowRotationDrawsNothing) {
    // Both signs are tried because the limit applies to the size of w; 0.05 in a later test does
    // draw.
    for (double w : {0.0, 0.024, -0.024}) painter.drawRotation(Vec2(3.0, 2.0), 0.0, w);
    EXPECT_TRUE(painter.lines.empty());
    EXPECT_EQ(nonWhiteCount(picture()), 0);
}

TEST_F(DCPainterTest, RotationSpiralTurnsWithTheAngularVelocity) {
    // w = ±0.3 draws 12 segments of 14.4 degrees from the radius line at
    // angle 0, passing a quarter turn later near (300, 190) counter-clockwise
    // (above the centre on the screen) or near (300, 210) clockwise.
    struct Case {
        double w;
        int passY;
        int otherY;
    };
    for (const Case& c : {Case{0.3, 190, 210}, Case{-0.3, 210, 190}}) {
        // Wipes the bitmap between cases: ink left near row 190 by the first would count as the
        // wrong side in the second. SetUp does not touch lines, so they are cleared separately.
        SetUp();
        painter.lines.clear();
        painter.drawRotation(Vec2(3.0, 2.0), 0.0, c.w);
        ASSERT_EQ(painter.lines.size(), 1u);  // the radius line; the spiral goes to the DC directly
        EXPECT_FLOAT_EQ(painter.lines[0].x2, 3.1f);
        const wxImage image = picture();
        bool passes = false, other = false;
        // A 3 × 3 neighbourhood allows for rounding. It covers rows 189 to 191 or 209 to 211, so
        // the two sides never overlap.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                passes = passes || dark(image, 300 + dx, c.passY + dy);
                other = other || dark(image, 300 + dx, c.otherY + dy);
            }
        }
        EXPECT_TRUE(passes) << "w " << c.w;
        EXPECT_FALSE(other) << "w " << c.w;
    }
}

TEST_F(DCPainterTest, JustAboveTheThresholdRotationDrawsRadiusSpiralAndHead) {
    painter.drawRotation(Vec2(3.0, 2.0), 0.0, 0.05);
    EXPECT_EQ(painter.lines.size(), 1u);
    EXPECT_GT(nonWhiteCount(picture()), 10);
}

TEST_F(DCPainterTest, TextsNeverReachTheDeviceContext) {
    painter.showText("Step: 1");
    painter.showTextInField("Step: 2", 1);
    EXPECT_EQ(nonWhiteCount(picture()), 0);
}

TEST_F(DCPainterTest, WithoutDeviceContextEveryOperationIsHarmless) {
    DCPainter detached(0, 400, 100.0f, nullptr);
    detached.clear();
    detached.setLineColour(blackColour);
    detached.setFillColour(whiteColour);
    detached.drawCircle(1.0f, 1.0f, 0.1f);
    detached.drawLine(0.0f, 0.0f, 1.0f, 1.0f);
    detached.drawRectangle(0.0f, 0.0f, 1.0f, 1.0f);
    detached.drawCapsule(1.0f, 1.0f, 0.3f, 0.1f, 0.0f);
    detached.drawArrow(0.0f, 0.0f, 1.0f, 1.0f);
    detached.drawVector(Vec2(0.0, 0.0), Vec2(1.0, 1.0));
    // The angular velocity 1.0 is above the range that draws nothing, so the drawing itself is
    // reached without a context.
    detached.drawRotation(Vec2(0.0, 0.0), 0.0, 1.0);
    EXPECT_EQ(detached.getDC(), nullptr);
}

TEST(DCPainterStatusBar, TextsGoToTheirFieldAndUnknownFieldsAreIgnored) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "status");
    wxStatusBar* bar = frame->CreateStatusBar(3);
    DCPainter painter(0, 400, 100.0f, bar);
    painter.showText("Step: 7");
    painter.showTextInField("second", 1);
    // With three fields the valid numbers are 0 to 2, so 3 and -1 are just outside each end.
    painter.showTextInField("nowhere", 3);
    painter.showTextInField("nowhere", -1);
    EXPECT_EQ(bar->GetStatusText(0), "Step: 7");
    EXPECT_EQ(bar->GetStatusText(1), "second");
    EXPECT_EQ(bar->GetStatusText(2), "");
    delete frame;
}

}  // namespace
