#include <gtest/gtest.h>

#include "app/window/WindowPlacement.h"

namespace {

TEST(PlaceBeside, BesideTheMainWindowWhereThereIsRoomElseCoveringLeastAndAlwaysOnScreen) {
    struct Case {
        const char* name;
        ScreenRect main;
        int width, height;
        ScreenRect screen;
        ScreenRect expected;
    };
    const ScreenRect wide{0, 0, 1920, 1080};
    const ScreenRect laptop{0, 0, 1280, 800};
    const Case cases[] = {
        {"room on the right", {100, 50, 620, 520}, 420, 640, wide, {732, 50, 420, 640}},
        // The main window in the middle of a 1280-pixel screen: no room on
        // the right, room on the left.
        {"room on the left only", {500, 60, 620, 520}, 420, 640, laptop, {68, 60, 420, 640}},
        // Right and left both too narrow: below, else above.
        {"below", {300, 0, 800, 300}, 420, 400, {0, 0, 1280, 800}, {300, 312, 420, 400}},
        {"above", {300, 420, 800, 380}, 420, 400, {0, 0, 1280, 800},
         {300, 8, 420, 400}},
        // Nowhere free: the least covered, against the screen's right edge.
        {"covers least", {100, 0, 900, 700}, 420, 640, laptop, {860, 0, 420, 640}},
        // Larger than the screen: the screen's size, on it.
        {"larger than the screen", {0, 0, 620, 520}, 2000, 1200, laptop, {0, 0, 1280, 800}},
        // A work area that does not start at 0 (a panel on the top and left).
        {"work area offset", {1500, 30, 400, 500}, 420, 640, {40, 30, 1880, 1050}, {1068, 30, 420, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect placed = placeBeside(c.main, c.width, c.height, c.screen, 12);
        EXPECT_EQ(placed, c.expected) << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
        EXPECT_GE(placed.x, c.screen.x);
        EXPECT_GE(placed.y, c.screen.y);
        EXPECT_LE(placed.right(), c.screen.right());
        EXPECT_LE(placed.bottom(), c.screen.bottom());
    }
}

TEST(OverlapArea, SharedPixelsOnlyAndNoneForWindowsThatMerelyTouch) {
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {5, 5, 10, 10}), 25);
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {10, 0, 10, 10}), 0);
    EXPECT_EQ(overlapArea({0, 0, 10, 10}, {2, 2, 3, 3}), 9);
}

}  // namespace
