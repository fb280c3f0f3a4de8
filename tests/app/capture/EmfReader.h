#pragma once

// A small reader of Windows Enhanced Metafiles written from the published
// record layouts, sharing no code with the writer under test. It walks the
// records, checks the file's structure, and plays the object records back to
// tell which pen, brush and fill mode each shape was drawn with.

#include <cstdint>
#include <string>
#include <vector>

namespace emf {

// Record types of the published format.
enum RecordType : std::uint32_t {
    header = 1,
    polygon = 3,
    polyline = 4,
    endOfFile = 14,
    setPolyFillMode = 19,
    moveToEx = 27,
    selectObject = 37,
    createPen = 38,
    createBrushIndirect = 39,
    deleteObject = 40,
    ellipse = 42,
    rectangle = 43,
    lineTo = 54,
};

// Stock objects are selected by these numbers instead of being created.
constexpr std::uint32_t stockWhiteBrush = 0x80000000;
constexpr std::uint32_t stockNullBrush = 0x80000005;
constexpr std::uint32_t stockBlackPen = 0x80000007;
constexpr std::uint32_t stockNullPen = 0x80000008;

constexpr std::uint32_t penSolid = 0;
constexpr std::uint32_t penNull = 5;
constexpr std::uint32_t brushSolid = 0;
constexpr std::uint32_t brushNull = 1;
constexpr std::uint32_t alternate = 1;
constexpr std::uint32_t winding = 2;

struct Record {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;  // the whole record, type and size included

    std::uint32_t u32(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    std::uint16_t u16(std::size_t offset) const;
};

struct File {
    std::vector<Record> records;
    std::vector<std::string> errors;  // structural faults; empty for a sound file
};

// Splits bytes into records and checks: header first with the signature,
// version and the file's byte and record counts; every size a multiple of 4
// within the file; the end record last and nothing after it.
File read(const std::vector<std::uint8_t>& bytes);

// 0x00BBGGRR, as the format stores colours.
constexpr std::uint32_t colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return red | (green << 8) | (static_cast<std::uint32_t>(blue) << 16);
}

struct Pen {
    std::uint32_t style = penSolid;
    std::int32_t width = 0;
    std::uint32_t colour = 0;
};

struct Brush {
    std::uint32_t style = brushSolid;
    std::uint32_t colour = 0xFFFFFF;
};

// One shape as a player draws it. geometry: a box (left, top, right,
// bottom) for ellipses and rectangles, the end points (x1, y1, x2, y2) for a
// line, the points x0, y0, x1, y1, ... for polygons and polylines.
struct Shape {
    std::uint32_t type = 0;  // ellipse, rectangle, lineTo, polygon or polyline
    std::vector<std::int32_t> geometry;
    Pen pen;
    Brush brush;
    std::uint32_t fillMode = alternate;
};

struct Playback {
    std::vector<Shape> shapes;
    std::vector<std::string> errors;  // misuse of the object table
    std::uint32_t largestHandle = 0;
};

// Plays the records of a structurally sound file, starting, as a player
// does, with the black pen, the white brush and alternate filling. Reports
// creating into a handle in use or beyond the header's table size, selecting
// or deleting an unknown handle, deleting a selected object, and created
// objects never deleted.
Playback play(const File& file);

}  // namespace emf
