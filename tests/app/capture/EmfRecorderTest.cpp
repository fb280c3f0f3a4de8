/*
 * Checks the bytes EmfRecorder produces by reading them back with the independent reader in emf.
 * Most tests draw a few shapes, pass the picture through finishAndRead, and then look at raw
 * header fields, at the sequence of record types, or at the shapes that emf::play reconstructs.
 * Expected record sequences are exact, so they also fail when the recorder writes something
 * superfluous. The last test covers the recorder's own state, when it has finished or was given an
 * empty frame.
 */
#include "app/capture/EmfRecorder.h"

#include <gtest/gtest.h>

#include "app/capture/EmfReader.h"

namespace {

using Box = EmfRecorder::Box;
using Pen = EmfRecorder::Pen;
using Brush = EmfRecorder::Brush;
using Style = EmfRecorder::LineStyle;

// Every picture read here must also be structurally sound, so each test that uses it checks sizes,
// counts and the end record on the way. A missing picture is read as no bytes, which the second
// expectation reports too.
emf::File finishAndRead(EmfRecorder& recorder, const std::optional<Box>& bounds) {
    const auto bytes = recorder.finish(bounds);
    EXPECT_TRUE(bytes.has_value());
    emf::File file = emf::read(bytes.value_or(std::vector<std::uint8_t>{}));
    EXPECT_EQ(file.errors, std::vector<std::string>{});
    return file;
}

// The record types in file order, for comparing a whole picture at once.
std::vector<std::uint32_t> types(const emf::File& file) {
    std::vector<std::uint32_t> out;
    for (const auto& r : file.records) out.push_back(r.type);
    return out;
}

TEST(EmfRecorderTest, HeaderGivesFrameDeviceAndDrawnBounds) {
    EmfRecorder recorder(600, 400, u"");
    recorder.setPen(Pen{Style::solid, 1, 255, 0, 0});
    recorder.line({10, 20}, {30, 40});
    const emf::File file = finishAndRead(recorder, Box{10, 20, 30, 40});
    const emf::Record& h = file.records.front();

    // Without a description the record is just the fixed part of the header, 108 bytes.
    EXPECT_EQ(h.bytes.size(), 108u);
    EXPECT_EQ((std::vector<std::int32_t>{h.i32(8), h.i32(12), h.i32(16), h.i32(20)}),
              (std::vector<std::int32_t>{10, 20, 30, 40}));
    // 600 × 400 pixels at 96 per inch, in hundredths of a millimetre.
    EXPECT_EQ((std::vector<std::int32_t>{h.i32(24), h.i32(28), h.i32(32), h.i32(36)}),
              (std::vector<std::int32_t>{0, 0, 15875, 10583}));
    // 600 pixels are 600 × 25.4 / 96 = 158.75 mm and 400 are 105.83 mm. The same lengths appear as
    // 15875 and 10583 in the frame, 159 and 106 here, and 158750 and 105833 in micrometres.
    EXPECT_EQ(h.i32(72), 600);
    EXPECT_EQ(h.i32(76), 400);
    EXPECT_EQ(h.i32(80), 159);  // millimetres, rounded
    EXPECT_EQ(h.i32(84), 106);
    EXPECT_EQ(h.i32(100), 158750);  // micrometres, exact
    EXPECT_EQ(h.i32(104), 105833);
    EXPECT_EQ(h.u32(60), 0u) << "no description";
    EXPECT_EQ(h.u32(68), 0u) << "no palette";

    const emf::Playback playback = emf::play(file);
    EXPECT_EQ(playback.errors, std::vector<std::string>{});
    // The table size must fit exactly: one more than the largest handle created, neither too small
    // for a player nor larger than needed.
    EXPECT_EQ(h.u16(56), playback.largestHandle + 1) << "handle 0 is the picture's own";
}

TEST(EmfRecorderTest, EmptyPictureHasEmptyBoundsAndNoDrawingRecords) {
    EmfRecorder recorder(600, 400, u"");
    const emf::File file = finishAndRead(recorder, std::nullopt);
    EXPECT_EQ(types(file), (std::vector<std::uint32_t>{emf::header, emf::endOfFile}));
    const emf::Record& h = file.records.front();
    // The bounds include their right and bottom edges, so 0, 0, 0, 0 would still cover one pixel;
    // a right edge left of the left one says that nothing was drawn.
    EXPECT_EQ((std::vector<std::int32_t>{h.i32(8), h.i32(12), h.i32(16), h.i32(20)}),
              (std::vector<std::int32_t>{0, 0, -1, -1}));
}

TEST(EmfRecorderTest, DescriptionIsNullTerminatedUtf16InTheHeader) {
    EmfRecorder recorder(600, 400, u"Tok\u00e9");
    const emf::File file = finishAndRead(recorder, std::nullopt);
    const emf::Record& h = file.records.front();
    // Four characters and the terminator make 5 units of two bytes, hence the 10 bytes below. The
    // length is asserted before the units are read, as a field past the end would only give the
    // reader's marker.
    ASSERT_EQ(h.u32(60), 5u);
    const std::uint32_t at = h.u32(64);
    ASSERT_LE(at + 10, h.bytes.size());
    EXPECT_EQ((std::vector<std::uint16_t>{h.u16(at), h.u16(at + 2), h.u16(at + 4), h.u16(at + 6), h.u16(at + 8)}),
              (std::vector<std::uint16_t>{'T', 'o', 'k', 0xE9, 0}));
}

// Only what a shape needs reaches the file, an unchanged selection writes
// nothing, and a replaced object is deleted once it is no longer selected.
TEST(EmfRecorderTest, ObjectsAreWrittenWhenUsedAndDeletedWhenReplaced) {
    EmfRecorder recorder(600, 400, u"");
    recorder.setPen(Pen{Style::solid, 1, 255, 0, 0});  // replaced before any use
    recorder.setPen(Pen{Style::solid, 1, 0, 128, 0});
    recorder.setBrush(Brush{false, 0, 0, 255});
    recorder.ellipse({90, 290, 110, 310});
    // Equal to the pen already selected, so the second ellipse must follow the first without any
    // record between them.
    recorder.setPen(Pen{Style::solid, 1, 0, 128, 0});
    recorder.ellipse({10, 10, 20, 20});
    // A brush made this way becomes the stock null brush: it is selected without being created,
    // and the blue brush it replaces can then be deleted.
    recorder.setBrush(Brush{true});
    recorder.polygon({{0, 0}, {10, 0}, {5, 8}}, EmfRecorder::FillRule::oddEven);
    recorder.polygon({{0, 0}, {10, 0}, {5, 8}}, EmfRecorder::FillRule::oddEven);
    // Only the fill rule differs from the polygon before, so a single setPolyFillMode is expected.
    // The repeated oddEven polygon above needs none.
    recorder.polygon({{0, 0}, {10, 0}, {5, 8}}, EmfRecorder::FillRule::winding);
    recorder.setPen(Pen{Style::none});
    recorder.rectangle({1, 2, 3, 4});
    const emf::File file = finishAndRead(recorder, Box{0, 0, 110, 310});

    using namespace emf;
    // Each selectObject stands before the deleteObject of the object it replaces, since an object
    // still selected must not be deleted. The red pen leaves no trace, and the final rectangle
    // causes no brush record because the null brush is still selected.
    EXPECT_EQ(types(file), (std::vector<std::uint32_t>{
                               header,
                               createPen, selectObject, createBrushIndirect, selectObject, ellipse,
                               ellipse,
                               selectObject, deleteObject, setPolyFillMode, polygon,
                               polygon,
                               setPolyFillMode, polygon,
                               selectObject, deleteObject, rectangle,
                               endOfFile,
                           }));

    const Playback playback = play(file);
    EXPECT_EQ(playback.errors, std::vector<std::string>{});
    // Two ellipses, three polygons and the rectangle, in drawing order, so index 2 is the first
    // polygon and 4 the winding one. The size is asserted because the indexing below relies on it.
    ASSERT_EQ(playback.shapes.size(), 6u);
    const Shape& circle = playback.shapes[0];
    EXPECT_EQ(circle.pen.colour, colour(0, 128, 0));
    EXPECT_EQ(circle.pen.style, penSolid);
    EXPECT_EQ(circle.pen.width, 1);
    EXPECT_EQ(circle.brush.colour, colour(0, 0, 255));
    EXPECT_EQ(circle.brush.style, brushSolid);
    EXPECT_EQ(playback.shapes[2].brush.style, brushNull);
    EXPECT_EQ(playback.shapes[2].fillMode, alternate);
    EXPECT_EQ(playback.shapes[4].fillMode, winding);
    EXPECT_EQ(playback.shapes[5].pen.style, penNull);
}

// Many colour changes, as in a frame of many bodies: the table never holds
// more than the selected pen and brush and the object replacing one of them,
// every shape gets the colours set for it, and every created object is
// deleted by the end.
TEST(EmfRecorderTest, ManyColourChangesReuseASmallObjectTable) {
    EmfRecorder recorder(600, 400, u"");
    for (int i = 0; i < 200; ++i) {
        // i stays below 200 and fits in a byte, so each step has its own level and a shape drawn
        // with a neighbour's colour would show up.
        const auto level = static_cast<std::uint8_t>(i);
        // The periods 7 and 5 mix the cases: both objects are null at 0 and 35, only the brush at
        // 5, only the pen at 7, and neither at 1.
        recorder.setPen(i % 7 == 0 ? Pen{Style::none} : Pen{Style::solid, 1, level, 0, 0});
        recorder.setBrush(i % 5 == 0 ? Brush{true} : Brush{false, 0, level, 0});
        recorder.ellipse({i, i, i + 10, i + 10});
    }
    // The last ellipse, at i = 199, ends at 209, so these bounds enclose them all.
    const emf::File file = finishAndRead(recorder, Box{0, 0, 209, 209});
    const emf::Playback playback = emf::play(file);
    EXPECT_EQ(playback.errors, std::vector<std::string>{});
    // Handles must be reused after deletion: without that, the 200 rounds would need hundreds of
    // them.
    EXPECT_LE(playback.largestHandle, 3u);
    ASSERT_EQ(playback.shapes.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const auto level = static_cast<std::uint8_t>(i);
        const emf::Shape& shape = playback.shapes[i];
        // For a null pen or brush only the style is compared, as its colour is never drawn.
        if (i % 7 == 0) {
            EXPECT_EQ(shape.pen.style, emf::penNull);
        } else {
            EXPECT_EQ(shape.pen.colour, emf::colour(level, 0, 0));
        }
        if (i % 5 == 0) {
            EXPECT_EQ(shape.brush.style, emf::brushNull);
        } else {
            EXPECT_EQ(shape.brush.colour, emf::colour(0, level, 0));
        }
    }
}

TEST(EmfRecorderTest, FinishEndsThePicture) {
    EmfRecorder recorder(600, 400, u"");
    ASSERT_TRUE(recorder.finish(std::nullopt).has_value());
    // finish can give the picture once. Afterwards the recorder is no longer ok, drawing into it
    // must do no harm, and a second finish gives nothing.
    EXPECT_FALSE(recorder.isOk());
    recorder.line({0, 0}, {1, 1});
    EXPECT_FALSE(recorder.finish(std::nullopt).has_value());
    EXPECT_FALSE(EmfRecorder(0, 400, u"").isOk()) << "an empty frame is no picture";
}

}  // namespace
