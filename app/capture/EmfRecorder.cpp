#include "app/capture/EmfRecorder.h"

#include <uemf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A player maps the frame (hundredths of a millimetre) onto its output; at
// 96 pixels per inch one pixel is 2540/96 hundredths of a millimetre.
constexpr double hundredthsMmPerPixel = 2540.0 / 96.0;

// Stock objects of the player, selected by number instead of being created.
constexpr std::uint32_t stockNullPen = U_NULL_PEN;
constexpr std::uint32_t stockNullBrush = U_NULL_BRUSH;
constexpr std::uint32_t stockBlackPen = U_BLACK_PEN;
constexpr std::uint32_t stockWhiteBrush = U_WHITE_BRUSH;

U_COLORREF colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return colorref3_set(red, green, blue);
}

U_RECTL rect(const EmfRecorder::Box& box) {
    U_RECTL r;
    r.left = box.left;
    r.top = box.top;
    r.right = box.right;
    r.bottom = box.bottom;
    return r;
}

// The smallest inclusive rectangle around the points; the POLY records carry it.
U_RECTL boundsOf(const std::vector<EmfRecorder::Point>& points) {
    U_RECTL r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const auto& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

std::vector<U_POINTL> toPoints(const std::vector<EmfRecorder::Point>& points) {
    std::vector<U_POINTL> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        out[i].x = points[i].x;
        out[i].y = points[i].y;
    }
    return out;
}

std::uint32_t penStyle(EmfRecorder::LineStyle style) {
    switch (style) {
    case EmfRecorder::LineStyle::solid: return U_PS_SOLID;
    case EmfRecorder::LineStyle::dash: return U_PS_DASH;
    case EmfRecorder::LineStyle::dot: return U_PS_DOT;
    case EmfRecorder::LineStyle::dashDot: return U_PS_DASHDOT;
    case EmfRecorder::LineStyle::none: return U_PS_NULL;
    }
    return U_PS_SOLID;
}

// Box corners normalised so left <= right and top <= bottom, as the player
// expects; callers may pass negative extents (a rectangle drawn upwards).
U_RECTL normalised(const EmfRecorder::Box& box) {
    U_RECTL r = rect(box);
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

// The encoder's table of object numbers, released with the recorder.
struct EmfRecorder::HandleTable {
    EMFHANDLES* table = nullptr;
    ~HandleTable() {
        if (table) emf_htable_free(&table);
    }
};

EmfRecorder::EmfRecorder(int width, int height, const std::u16string& description)
    : handles(std::make_unique<HandleTable>()) {
    if (width <= 0 || height <= 0) return;
    if (emf_htable_create(16, 16, &handles->table) != 0) {
        handles->table = nullptr;
        return;
    }

    const U_RECTL frame{0, 0, static_cast<std::int32_t>(width * hundredthsMmPerPixel + 0.5),
                        static_cast<std::int32_t>(height * hundredthsMmPerPixel + 0.5)};
    const U_RECTL noBounds{0, 0, -1, -1};
    const U_SIZEL device{width, height};
    const U_SIZEL millimetres{static_cast<std::int32_t>(width * hundredthsMmPerPixel / 100.0 + 0.5),
                              static_cast<std::int32_t>(height * hundredthsMmPerPixel / 100.0 + 0.5)};

    // The description is stored with its terminating null, as players expect.
    std::vector<std::uint16_t> text(description.begin(), description.end());
    char* header;
    if (description.empty()) {
        header = U_EMRHEADER_set(noBounds, frame, nullptr, 0, nullptr, device, millimetres, 0);
    } else {
        text.push_back(0);
        header = U_EMRHEADER_set(noBounds, frame, nullptr, static_cast<U_CBSTR>(text.size()), text.data(),
                                 device, millimetres, 0);
    }
    if (!header) return;
    append(header);

    // Exact size of the reference device; the millimetre figures above are rounded.
    U_EMRHEADER fields;
    std::memcpy(&fields, bytes.data(), sizeof fields);
    fields.szlMicrometers.cx = static_cast<std::int32_t>(width * hundredthsMmPerPixel * 10.0 + 0.5);
    fields.szlMicrometers.cy = static_cast<std::int32_t>(height * hundredthsMmPerPixel * 10.0 + 0.5);
    std::memcpy(bytes.data(), &fields, sizeof fields);
    ok = true;
}

EmfRecorder::~EmfRecorder() = default;

void EmfRecorder::append(char* record) {
    if (!record) {
        ok = false;  // out of memory in the encoder: the picture would be incomplete
        return;
    }
    const auto* emr = reinterpret_cast<const U_EMR*>(record);
    bytes.insert(bytes.end(), record, record + emr->nSize);
    ++records;
    std::free(record);
}

void EmfRecorder::realizePen() {
    if (selectedPen == wantedPen) return;
    const std::uint32_t previous = penHandle;
    if (wantedPen.style == LineStyle::none) {
        append(selectobject_set(stockNullPen, handles->table));
        penHandle = 0;
    } else {
        U_POINT width{static_cast<std::int16_t>(std::clamp(wantedPen.width, 1, 32767)), 0};
        const U_LOGPEN logPen = logpen_set(penStyle(wantedPen.style), width,
                                           colour(wantedPen.red, wantedPen.green, wantedPen.blue));
        std::uint32_t created = 0;
        append(createpen_set(&created, handles->table, logPen));
        append(selectobject_set(created, handles->table));
        penHandle = created;
    }
    // Only a pen that is no longer selected may be deleted.
    if (previous != 0) {
        std::uint32_t old = previous;
        append(deleteobject_set(&old, handles->table));
    }
    selectedPen = wantedPen;
}

void EmfRecorder::realizeBrush() {
    if (selectedBrush == wantedBrush) return;
    const std::uint32_t previous = brushHandle;
    if (wantedBrush.hollow) {
        append(selectobject_set(stockNullBrush, handles->table));
        brushHandle = 0;
    } else {
        const U_LOGBRUSH logBrush =
            logbrush_set(U_BS_SOLID, colour(wantedBrush.red, wantedBrush.green, wantedBrush.blue), 0);
        std::uint32_t created = 0;
        append(createbrushindirect_set(&created, handles->table, logBrush));
        append(selectobject_set(created, handles->table));
        brushHandle = created;
    }
    if (previous != 0) {
        std::uint32_t old = previous;
        append(deleteobject_set(&old, handles->table));
    }
    selectedBrush = wantedBrush;
}

void EmfRecorder::realizeFillRule(FillRule rule) {
    if (selectedRule == rule) return;
    append(U_EMRSETPOLYFILLMODE_set(rule == FillRule::oddEven ? U_ALTERNATE : U_WINDING));
    selectedRule = rule;
}

void EmfRecorder::ellipse(const Box& box) {
    if (!ok) return;
    realizePen();
    realizeBrush();
    append(U_EMRELLIPSE_set(normalised(box)));
}

void EmfRecorder::rectangle(const Box& box) {
    if (!ok) return;
    realizePen();
    realizeBrush();
    append(U_EMRRECTANGLE_set(normalised(box)));
}

void EmfRecorder::line(Point from, Point to) {
    if (!ok) return;
    realizePen();
    append(U_EMRMOVETOEX_set(U_POINTL{from.x, from.y}));
    append(U_EMRLINETO_set(U_POINTL{to.x, to.y}));
}

void EmfRecorder::polyline(const std::vector<Point>& points) {
    if (!ok || points.size() < 2) return;
    realizePen();
    const auto converted = toPoints(points);
    append(U_EMRPOLYLINE_set(boundsOf(points), static_cast<std::uint32_t>(converted.size()), converted.data()));
}

void EmfRecorder::polygon(const std::vector<Point>& points, FillRule rule) {
    if (!ok || points.size() < 2) return;
    realizePen();
    realizeBrush();
    realizeFillRule(rule);
    const auto converted = toPoints(points);
    append(U_EMRPOLYGON_set(boundsOf(points), static_cast<std::uint32_t>(converted.size()), converted.data()));
}

std::optional<std::vector<std::uint8_t>> EmfRecorder::finish(const std::optional<Box>& bounds) {
    if (!ok) return std::nullopt;

    // Leave nothing of ours selected so the last created objects can be deleted.
    if (penHandle != 0) {
        append(selectobject_set(stockBlackPen, handles->table));
        append(deleteobject_set(&penHandle, handles->table));
        penHandle = 0;
    }
    if (brushHandle != 0) {
        append(selectobject_set(stockWhiteBrush, handles->table));
        append(deleteobject_set(&brushHandle, handles->table));
        brushHandle = 0;
    }

    // The encoder keeps the palette size of the end record in a tracking
    // structure of its file writer; this picture has no palette.
    EMFTRACK track{};
    append(U_EMREOF_set(0, nullptr, &track));
    if (!ok) return std::nullopt;

    U_EMRHEADER fields;
    std::memcpy(&fields, bytes.data(), sizeof fields);
    if (bounds) fields.rclBounds = rect(*bounds);
    fields.nBytes = static_cast<std::uint32_t>(bytes.size());
    fields.nRecords = records;
    // Handle 0 is reserved for the picture itself, so the table needs one more slot
    // than the highest handle ever used.
    fields.nHandles = static_cast<std::uint16_t>(handles->table->peak + 1);
    fields.nPalEntries = 0;
    std::memcpy(bytes.data(), &fields, sizeof fields);
    ok = false;
    return std::move(bytes);
}
