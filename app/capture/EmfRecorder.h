#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Builds a Windows Enhanced Metafile (EMF) in memory from drawing calls in
// device pixels. The picture's logical units are its pixels (the default text
// mapping of EMF), so a point written here lands on that pixel when the file
// is played back at its natural size.
//
// Pens and brushes are recorded lazily: a change only reaches the file when a
// drawing call needs it, so repeated selections of the same colour cost
// nothing. A created pen or brush is deleted as soon as another one replaces
// it, so the player's object table never needs more than three entries: the
// selected pen and brush and the object about to replace one of them.
//
// Not thread-safe; one owner draws and then calls finish once.
class EmfRecorder {
public:
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // Inclusive pixel rectangle.
    struct Box {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    enum class LineStyle { solid, dash, dot, dashDot, none };

    struct Pen {
        LineStyle style = LineStyle::solid;
        std::int32_t width = 1;  // pixels; 0 means the thinnest line, as 1
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        bool operator==(const Pen&) const = default;
    };

    struct Brush {
        bool hollow = false;  // true: interiors stay unpainted, the colour is unused
        std::uint8_t red = 255;
        std::uint8_t green = 255;
        std::uint8_t blue = 255;
        bool operator==(const Brush&) const = default;
    };

    enum class FillRule { oddEven, winding };

    // width and height: the picture frame in pixels. The reference device is
    // taken to be that size at 96 pixels per inch, so a player shows the
    // picture at its pixel size. description: may be empty; otherwise stored
    // as UTF-16 in the header.
    EmfRecorder(int width, int height, const std::u16string& description);
    ~EmfRecorder();
    EmfRecorder(const EmfRecorder&) = delete;
    EmfRecorder& operator=(const EmfRecorder&) = delete;

    // False when the encoder could not be set up or the picture is finished;
    // drawing calls are then ignored and finish returns nothing.
    bool isOk() const { return ok; }

    // The player starts with a black 1-pixel pen and a white brush, the same
    // defaults a fresh recorder assumes.
    void setPen(const Pen& pen) { wantedPen = pen; }
    void setBrush(const Brush& brush) { wantedBrush = brush; }

    // Outline in the pen, inside in the brush; box corners as the caller's
    // rectangle (left/top inclusive, right/bottom the exclusive far edge).
    void ellipse(const Box& box);
    void rectangle(const Box& box);
    void line(Point from, Point to);
    void polyline(const std::vector<Point>& points);
    void polygon(const std::vector<Point>& points, FillRule rule);

    // Ends the picture and returns the file's bytes. bounds: the inclusive
    // extent of what was drawn, or nothing for an empty picture. Later calls
    // return nothing.
    std::optional<std::vector<std::uint8_t>> finish(const std::optional<Box>& bounds);

    std::uint32_t recordCount() const { return records; }

private:
    // Takes ownership of a record allocated by the encoder and appends it.
    void append(char* record);
    void realizePen();
    void realizeBrush();
    void realizeFillRule(FillRule rule);

    bool ok = false;
    struct HandleTable;
    std::unique_ptr<HandleTable> handles;  // numbers of the created objects
    std::vector<std::uint8_t> bytes;
    std::uint32_t records = 0;

    Pen wantedPen;
    Brush wantedBrush;
    std::optional<Pen> selectedPen;      // what the player has selected, once written
    std::optional<Brush> selectedBrush;
    std::optional<FillRule> selectedRule;
    std::uint32_t penHandle = 0;         // created pen in use, 0 when a stock pen is
    std::uint32_t brushHandle = 0;
};
