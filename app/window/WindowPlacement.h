#pragma once

// Where a second window goes so that it hides as little as possible of the
// main one. Toolkit-free, in screen pixels, so that it can be checked with
// numbers.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }    // one past the last column
    int bottom() const { return y + height; }  // one past the last row
    bool operator==(const ScreenRect&) const = default;
};

// The pixels that a and b share.
long overlapArea(const ScreenRect& a, const ScreenRect& b);

// The place of a window of width × height beside main, gap pixels away, on
// screen (the display's work area). Tried in this order: right of main, left
// of it, below, above, each at main's top or left edge and moved onto the
// screen; the first that does not cover main wins. Where none is free (a
// small screen) the one that covers the least of it does, earlier ones on
// ties. The window always lies on the screen: one larger than the screen is
// made as large as the screen.
ScreenRect placeBeside(const ScreenRect& main, int width, int height, const ScreenRect& screen, int gap);
