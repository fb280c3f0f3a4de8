/*
 * The tests draw through an SVG painter, take the finished document as text and compare what was
 * written with numbers worked out by hand. Elements are picked out by regular expression and their
 * attributes compared mainly as strings, so the way numbers and colours are written is checked
 * together with the geometry. With the window's mapping a world point (x, y) lands on pixel (100x,
 * 400 - 100y). The white background is itself a rect, so counts and indices of rects have to allow
 * for it.
 */
#include "draw/SvgPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

// The window's mapping: origin (0, 400), 100 pixels per unit, y up.
SvgPainter windowPainter() { return SvgPainter(600, 400, 0, 400, 100.0f); }

// Gives the self-closing elements in document order. The word boundary keeps "line" from also
// matching a longer name such as "linearGradient". An element with separate opening and closing
// tags, like title, is not found.
std::vector<std::string> elementsNamed(const std::string& document, const std::string& name) {
    std::vector<std::string> found;
    // The iterator keeps a pointer to the regex, so this must be a named object that outlives the
    // loop.
    const std::regex element("<" + name + "\\b[^>]*/>");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), element);
         it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// The leading space in the pattern stops "x" from matching the end of "cx". Entities in the value
// stay undecoded. An absent attribute gives a marker text, which a failed comparison then shows.
std::string attribute(const std::string& element, const std::string& name) {
    std::smatch match;
    if (std::regex_search(element, match, std::regex(" " + name + "=\"([^\"]*)\"")))
        return match[1];
    return "(missing)";
}

// World (1, 1) is pixel (100, 300) and radius 0.1 is 10 pixels. Changing both colours between the
// two circles shows that each keeps the colours current when it was drawn.
TEST(SvgPainter, CircleTakesTheMappedCentreRadiusAndCurrentColours) {
    SvgPainter painter = windowPainter();
    painter.setLineColour(Colour(0x70, 0x80, 0x90, false));
    painter.setFillColour(transparentColour);
    painter.drawCircle(1.0f, 1.0f, 0.1f);
    painter.setLineColour(transparentColour);
    painter.setFillColour(Colour(255, 0, 16, false));
    painter.drawCircle(3.0f, 2.0f, 0.25f);

    const std::vector<std::string> circles = elementsNamed(painter.document(), "circle");
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(attribute(circles[0], "cx"), "100");
    EXPECT_EQ(attribute(circles[0], "cy"), "300");
    EXPECT_EQ(attribute(circles[0], "r"), "10");
    EXPECT_EQ(attribute(circles[0], "stroke"), "#708090");
    EXPECT_EQ(attribute(circles[0], "fill"), "none");
    EXPECT_EQ(attribute(circles[1], "r"), "25");
    EXPECT_EQ(attribute(circles[1], "stroke"), "none");
    // Green 0 and blue 16 become 00 and 10, so a writer that dropped leading zeros would fail
    // here.
    EXPECT_EQ(attribute(circles[1], "fill"), "#ff0010");
}

// SVG does not accept negative widths or heights, so the painter has to turn such boxes round
// before writing them.
TEST(SvgPainter, RectangleIsWrittenFromItsTopLeftCornerWithPositiveSizes) {
    // World y grows upward, so a positive world height is a negative device
    // height; a negative world width starts the box left of the corner.
    struct Case {
        float x, y, width, height;
        const char *left, *top, *deviceWidth, *deviceHeight;
    };
    // The corner (1, 1) is pixel (100, 300). Height 0.25 reaches 25 pixels up, so the top is 275.
    // Width -0.5 reaches left to 50, and height -0.25 reaches down, so the top stays 300.
    const Case cases[] = {
        {1.0f, 1.0f, 0.5f, 0.25f, "100", "275", "50", "25"},
        {1.0f, 1.0f, -0.5f, -0.25f, "50", "300", "50", "25"},
    };
    for (const Case& c : cases) {
        SvgPainter painter = windowPainter();
        painter.setFillColour(Colour(0, 128, 0, false));
        painter.drawRectangle(c.x, c.y, c.width, c.height);
        const std::vector<std::string> rects = elementsNamed(painter.document(), "rect");
        ASSERT_EQ(rects.size(), 2u);  // the background first
        EXPECT_EQ(attribute(rects[1], "x"), c.left) << c.width;
        EXPECT_EQ(attribute(rects[1], "y"), c.top) << c.width;
        EXPECT_EQ(attribute(rects[1], "width"), c.deviceWidth) << c.width;
        EXPECT_EQ(attribute(rects[1], "height"), c.deviceHeight) << c.width;
        EXPECT_EQ(attribute(rects[1], "fill"), "#008000") << c.width;
    }
}

// The centre (3, 2) is pixel (300, 200). The 0.5 puts the end centres at x = 350 and 250, and the
// 0.25 gives them a radius of 25 pixels.
TEST(SvgPainter, CapsuleIsTheTwelvePointPolygonOfBothRoundedEnds) {
    SvgPainter painter = windowPainter();
    // Numbers exact in binary, so every point lands on a whole pixel.
    painter.drawCapsule(3.0f, 2.0f, 0.5f, 0.25f, 0.0f);
    const std::vector<std::string> polygons = elementsNamed(painter.document(), "polygon");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(attribute(polygons[0], "fill-rule"), "evenodd");

    std::vector<std::pair<int, int>> points;
    const std::string list = attribute(polygons[0], "points");
    const std::regex point("(-?\\d+),(-?\\d+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), point);
         it != std::sregex_iterator(); ++it)
        points.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    // A wrong count ends the test here, before the fixed indices below could read past the vector.
    ASSERT_EQ(points.size(), 12u);
    // The +h end from angle - 90° to angle + 90°, then the -h end on round.
    EXPECT_EQ(points[0], std::make_pair(350, 225));
    EXPECT_EQ(points[5], std::make_pair(350, 175));
    EXPECT_EQ(points[6], std::make_pair(250, 175));
    EXPECT_EQ(points[11], std::make_pair(250, 225));
    for (int i = 0; i < 6; ++i) {
        const double dx = points[i].first - 350;
        const double dy = points[i].second - 200;
        // Points between the ends of the arc do not fall on whole pixels, hence a tolerance of one
        // pixel.
        EXPECT_NEAR(std::hypot(dx, dy), 25.0, 1.0) << i;
        EXPECT_GE(dx, 0.0) << i;  // the +h end bulges away from the centre
    }
}

// The line drawn before clear() must be gone, and the text for field 1 must not replace the title
// taken from field 0.
TEST(SvgPainter, DocumentHasTheBackgroundTitleAndNothingClearedAway) {
    SvgPainter painter = windowPainter();
    painter.drawLine(0.0f, 0.0f, 1.0f, 1.0f);
    painter.clear();
    painter.drawArrow(1.0f, 1.0f, 2.0f, 1.0f);
    painter.showTextInField("Step: <3> & \"more\"", 0);
    painter.showTextInField("ignored", 1);
    const std::string document = painter.document();

    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(document.find("width=\"600\" height=\"400\""), std::string::npos);
    EXPECT_NE(document.find("<title>Step: &lt;3&gt; &amp; &quot;more&quot;</title>"),
              std::string::npos);
    const std::vector<std::string> rects = elementsNamed(document, "rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(attribute(rects[0], "fill"), "#ffffff");
    const std::vector<std::string> lines = elementsNamed(document, "line");
    ASSERT_EQ(lines.size(), 3u);  // the arrow only
    EXPECT_EQ(attribute(lines[0], "x1"), "100");
    EXPECT_EQ(attribute(lines[0], "x2"), "200");
    // Head strokes 0.08 long at ±22.5° from the shaft: 7 pixels back, 3 aside.
    EXPECT_EQ(attribute(lines[1], "x2"), "192");
    // Pixels are truncated, not rounded. A stroke of 8 pixels at 22.5° goes 7.39 back and 3.06
    // aside: 192.61 becomes 192, 303.06 becomes 303 and 296.94 becomes 296, so the two ends are
    // not symmetric about 300.
    EXPECT_EQ(attribute(lines[1], "y2"), "303");
    EXPECT_EQ(attribute(lines[2], "x2"), "192");
    EXPECT_EQ(attribute(lines[2], "y2"), "296");
    EXPECT_EQ(document.substr(document.size() - 7), "</svg>\n");
}

}  // namespace
