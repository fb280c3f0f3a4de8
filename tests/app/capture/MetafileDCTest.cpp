/*
 * Records a small scene on a MetafileDC and checks what Close yields. The first test parses the
 * picture's bytes with emf::read and replays them with emf::play, which pairs each shape with the
 * pen and brush in force when it was drawn. The others follow the file on disk: it stays untouched
 * until Close, which writes the same bytes it returns, and a capture that cannot be stored gives
 * no picture and an error code.
 */
#include "app/capture/MetafileDC.h"

#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include <wx/brush.h>
#include <wx/pen.h>

#include "app/capture/EmfReader.h"
#include "support/TempDirectory.h"

namespace {

// The calls the painter makes for a small scene: a ball, a spring, a
// capsule, a world rectangle drawn upwards, with colour changes and the
// transparent pen and brush in between.
void drawTinyScene(wxDC& dc) {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxColour(0, 0, 255), wxBRUSHSTYLE_SOLID));
    dc.DrawEllipse(90, 290, 20, 20);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(211, 211, 211), 1, wxPENSTYLE_SOLID));
    dc.DrawLine(100, 300, 250, 150);
    const wxPoint capsule[12] = {{320, 200}, {332, 196}, {339, 206}, {339, 194}, {332, 184}, {320, 180},
                                 {280, 180}, {268, 184}, {261, 194}, {261, 206}, {268, 216}, {280, 220}};
    // The offset moves each point by (5, -5), so (320, 200) has to come out as (325, 195).
    dc.DrawPolygon(12, capsule, 5, -5, wxODDEVEN_RULE);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 128, 0), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(400, 300, 50, -40);
}

TEST(MetafileDCTest, DrawingCallsBecomeShapesWithTheirPensAndBrushes) {
    TempDirectory dir;
    MetafileDC dc((dir / "capture.wmf").string(), 600, 400, "");
    ASSERT_TRUE(dc.IsOk());
    drawTinyScene(dc);
    // The rectangle's right edge gives 400 + 50 = 450 and the ball's bottom edge 290 + 20 = 310.
    EXPECT_EQ(dc.MaxX(), 450);
    EXPECT_EQ(dc.MaxY(), 310);
    const auto picture = dc.Close();
    ASSERT_TRUE(picture.has_value());

    const emf::File file = emf::read(picture->bytes());
    ASSERT_EQ(file.errors, std::vector<std::string>{});
    // Record 0 is the header, so record 1 is the first one the drawing calls caused.
    EXPECT_EQ(file.records[1].type, emf::createPen) << "Clear records nothing";
    const emf::Record& h = file.records.front();
    // In an EMF header the bounds follow the 4-byte type and 4-byte size as left, top, right,
    // bottom. The left edge 90 comes from the ball and the top 150 from the spring's upper end.
    EXPECT_EQ((std::vector<std::int32_t>{h.i32(8), h.i32(12), h.i32(16), h.i32(20)}),
              (std::vector<std::int32_t>{90, 150, 450, 310}))
        << "header bounds are the drawn extent";

    const emf::Playback playback = emf::play(file);
    ASSERT_EQ(playback.errors, std::vector<std::string>{});
    ASSERT_EQ(playback.shapes.size(), 4u);

    const emf::Shape& ball = playback.shapes[0];
    EXPECT_EQ(ball.type, emf::ellipse);
    EXPECT_EQ(ball.geometry, (std::vector<std::int32_t>{90, 290, 110, 310}));
    EXPECT_EQ(ball.pen.colour, emf::colour(255, 0, 0));
    EXPECT_EQ(ball.brush.colour, emf::colour(0, 0, 255));

    const emf::Shape& spring = playback.shapes[1];
    EXPECT_EQ(spring.type, emf::lineTo);
    // A line-to record holds only its end point, so the start (100, 300) comes from the current
    // position kept during playback.
    EXPECT_EQ(spring.geometry, (std::vector<std::int32_t>{100, 300, 250, 150}));
    EXPECT_EQ(spring.pen.colour, emf::colour(211, 211, 211));

    const emf::Shape& capsule = playback.shapes[2];
    EXPECT_EQ(capsule.type, emf::polygon);
    EXPECT_EQ(capsule.geometry, (std::vector<std::int32_t>{325, 195, 337, 191, 344, 201, 344, 189, 337, 179, 325, 175,
                                                           285, 175, 273, 179, 266, 189, 266, 201, 273, 211, 285, 215}))
        << "points carry the offsets";
    EXPECT_EQ(capsule.fillMode, emf::alternate);
    // The transparent brush set before the spring is still in force here, as is the grey pen.
    EXPECT_EQ(capsule.brush.style, emf::brushNull);
    EXPECT_EQ(capsule.pen.colour, emf::colour(211, 211, 211));

    const emf::Shape& box = playback.shapes[3];
    EXPECT_EQ(box.type, emf::rectangle);
    // The height of -40 takes the box from 300 up to 260, and the smaller y comes first.
    EXPECT_EQ(box.geometry, (std::vector<std::int32_t>{400, 260, 450, 300})) << "corners normalised";
    EXPECT_EQ(box.pen.style, emf::penNull);
    EXPECT_EQ(box.brush.colour, emf::colour(0, 128, 0));
}

TEST(MetafileDCTest, CloseReplacesTheFileWithTheReturnedPicture) {
    TempDirectory dir;
    writeText(dir / "capture.wmf", "an earlier capture");
    MetafileDC dc((dir / "capture.wmf").string(), 600, 400, "");
    drawTinyScene(dc);
    EXPECT_EQ(readText(dir / "capture.wmf"), "an earlier capture") << "nothing changes before Close";

    const auto picture = dc.Close();
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(readBytes(dir / "capture.wmf"), picture->bytes());
    EXPECT_EQ(dir.entries(), std::set<std::string>{"capture.wmf"});

    EXPECT_FALSE(dc.IsOk());
    // If it were recorded, this line to x = 599 would raise MaxX above 450.
    dc.DrawLine(0, 0, 599, 399);
    EXPECT_EQ(dc.MaxX(), 450) << "nothing is recorded after Close";
    EXPECT_FALSE(dc.Close().has_value());
    EXPECT_EQ(dc.Error(), 0) << "a second Close is no failure of the file";
    EXPECT_EQ(readBytes(dir / "capture.wmf"), picture->bytes());
}

TEST(MetafileDCTest, FailedCaptureReturnsNoPictureAndChangesNothing) {
    struct Case {
        const char* name;
        const char* target;
        bool valid;  // whether the DC can be drawn on before Close fails
        int error;   // the reason Error gives after Close
    };
    const Case cases[] = {
        {"a directory holds the file name", "capture.wmf", true, EISDIR},
        {"the directory does not exist", "missing/capture.wmf", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        // In the first case this directory blocks the target; in the second it is a bystander that
        // must survive.
        std::filesystem::create_directory(dir / "capture.wmf");
        const auto before = dir.entries();

        MetafileDC dc((dir / c.target).string(), 600, 400, "");
        EXPECT_EQ(dc.IsOk(), c.valid);
        EXPECT_EQ(dc.Error(), c.valid ? 0 : c.error);
        // The scene is drawn on the invalid DC too, so drawing calls must be harmless there.
        drawTinyScene(dc);
        EXPECT_FALSE(dc.Close().has_value());
        EXPECT_EQ(dc.Error(), c.error);
        EXPECT_EQ(dir.entries(), before);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "capture.wmf"));
    }
}

}  // namespace
