/*
 * Translates wxDC state changes and drawing calls into calls on an EmfRecorder, and on close hands
 * the recorder's finished bytes to a FileReplacement. Each draw method first checks m_ok, then
 * widens the toolkit's bounding box with the logical points and passes their device positions to
 * the recorder. The first close clears m_ok, which ends recording, and drops the file; from then
 * on error() answers from closeError.
 */
#include "app/capture/MetafileDCImpl.h"

#include <string>

namespace {

std::u16string toUtf16(const wxString& text) {
    std::u16string out;
    for (const wxUniChar c : text) {
        const std::uint32_t code = c.GetValue();
        // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits give 0xD83D and whose low ten bits give 0xDE00.
        if (code > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Only a fully transparent colour suppresses the line; a partly transparent one is drawn opaque,
// since alpha is not passed on. Both dash lengths become one style, and styles without a case here
// become solid.
EmfRecorder::LineStyle lineStyle(const wxPen& pen) {
    if (pen.GetColour().Alpha() == wxALPHA_TRANSPARENT) return EmfRecorder::LineStyle::none;
    switch (pen.GetStyle()) {
    case wxPENSTYLE_TRANSPARENT: return EmfRecorder::LineStyle::none;
    case wxPENSTYLE_DOT: return EmfRecorder::LineStyle::dot;
    case wxPENSTYLE_LONG_DASH:
    case wxPENSTYLE_SHORT_DASH: return EmfRecorder::LineStyle::dash;
    case wxPENSTYLE_DOT_DASH: return EmfRecorder::LineStyle::dashDot;
    default: return EmfRecorder::LineStyle::solid;
    }
}

}  // namespace

MetafileDCImpl::MetafileDCImpl(wxDC* owner, const wxString& fileName, int width, int height,
                               const wxString& description)
    : wxDCImpl(owner),
      width(width),
      height(height),
      recorder(width, height, toUtf16(description)),
      file(std::make_unique<FileReplacement>(std::string(fileName.fn_str()))) {
    // The player's initial objects, which the recorder also assumes.
    m_pen = *wxBLACK_PEN;
    m_brush = *wxWHITE_BRUSH;
    // Both halves must have succeeded: with either missing, the draw methods do nothing and close
    // returns no picture.
    m_ok = recorder.isOk() && file->isOpen();
}

namespace {

// When the file reports no error of its own, the failure lies elsewhere, such as in the recorder,
// and is given as -1.
int failureOf(const FileReplacement& file) { return file.error() != 0 ? file.error() : -1; }

}  // namespace

int MetafileDCImpl::error() const {
    if (file) return m_ok ? 0 : failureOf(*file);
    return closeError;
}

std::optional<Metafile> MetafileDCImpl::close() {
    if (!m_ok) {
        // A DC that was never valid still has its file here, so its error is saved before the file
        // goes. On a repeated close the file is already null and the earlier closeError stays.
        if (file) closeError = failureOf(*file);
        file.reset();
        return std::nullopt;
    }
    m_ok = false;
    std::optional<EmfRecorder::Box> bounds;
    // Stays empty when nothing was drawn, as the box members then hold no extent.
    if (m_isBBoxValid) bounds = EmfRecorder::Box{m_minX, m_minY, m_maxX, m_maxY};
    auto bytes = recorder.finish(bounds);
    // Without bytes the commit is skipped. The error must be read before the reset below, and the
    // bytes are moved out only after the commit has used them.
    const bool written = bytes && file->commit(*bytes);
    if (!written) closeError = failureOf(*file);
    file.reset();
    if (!written) return std::nullopt;
    return Metafile(std::move(*bytes));
}

void MetafileDCImpl::DoGetSize(int* w, int* h) const {
    if (w) *w = width;
    if (h) *h = height;
}

void MetafileDCImpl::DoGetSizeMM(int* w, int* h) const {
    const wxSize ppi = GetPPI();
    // Adding 0.5 before the cast rounds to the nearest millimetre: 200 pixels at 96 per inch are
    // 52.9 mm, returned as 53.
    if (w) *w = static_cast<int>(width * 25.4 / ppi.x + 0.5);
    if (h) *h = static_cast<int>(height * 25.4 / ppi.y + 0.5);
}

void MetafileDCImpl::SetPen(const wxPen& pen) {
    // An invalid pen leaves the current one in force, as on the screen DCs.
    if (!pen.IsOk()) return;
    m_pen = pen;
    EmfRecorder::Pen recorded;
    recorded.style = lineStyle(pen);
    recorded.width = pen.GetWidth();
    if (recorded.style != EmfRecorder::LineStyle::none) {
        const wxColour colour = pen.GetColour();
        recorded.red = colour.Red();
        recorded.green = colour.Green();
        recorded.blue = colour.Blue();
    }
    recorder.setPen(recorded);
}

void MetafileDCImpl::SetBrush(const wxBrush& brush) {
    if (!brush.IsOk()) return;
    m_brush = brush;
    EmfRecorder::Brush recorded;
    // A hollow brush leaves shapes unfilled, and its colour fields keep their defaults.
    recorded.hollow = brush.IsTransparent() || brush.GetColour().Alpha() == wxALPHA_TRANSPARENT;
    if (!recorded.hollow) {
        const wxColour colour = brush.GetColour();
        recorded.red = colour.Red();
        recorded.green = colour.Green();
        recorded.blue = colour.Blue();
    }
    recorder.setBrush(recorded);
}

void MetafileDCImpl::DoGetTextExtent(const wxString&, wxCoord* x, wxCoord* y, wxCoord* descent,
                                     wxCoord* externalLeading, const wxFont*) const {
    if (x) *x = 0;
    if (y) *y = 0;
    if (descent) *descent = 0;
    if (externalLeading) *externalLeading = 0;
}

EmfRecorder::Point MetafileDCImpl::device(wxCoord x, wxCoord y) const {
    return {LogicalToDeviceX(x), LogicalToDeviceY(y)};
}

EmfRecorder::Box MetafileDCImpl::deviceBox(wxCoord x, wxCoord y, wxCoord w, wxCoord h) const {
    const EmfRecorder::Point corner = device(x, y);
    // The far corner is mapped as a point of its own, so scale and origin apply to both corners. A
    // negative width or height leaves it before the first corner, unsorted.
    const EmfRecorder::Point far = device(x + w, y + h);
    return {corner.x, corner.y, far.x, far.y};
}

// Also widens the bounding box for each point, so callers check m_ok and the point count first;
// otherwise an ignored call would still change MaxX and MaxY. The offset is added in logical
// units, before the mapping.
std::vector<EmfRecorder::Point> MetafileDCImpl::devicePoints(int n, const wxPoint points[], wxCoord xoffset,
                                                             wxCoord yoffset) {
    std::vector<EmfRecorder::Point> out;
    out.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i) {
        const wxCoord x = points[i].x + xoffset;
        const wxCoord y = points[i].y + yoffset;
        CalcBoundingBox(x, y);
        out.push_back(device(x, y));
    }
    return out;
}

void MetafileDCImpl::DoDrawPoint(wxCoord x, wxCoord y) {
    if (!m_ok) return;
    CalcBoundingBox(x, y);
    // A line one pixel long paints exactly its first pixel.
    const EmfRecorder::Point at = device(x, y);
    recorder.line(at, {at.x + 1, at.y});
}

void MetafileDCImpl::DoDrawLine(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2) {
    if (!m_ok) return;
    CalcBoundingBox(x1, y1);
    CalcBoundingBox(x2, y2);
    recorder.line(device(x1, y1), device(x2, y2));
}

void MetafileDCImpl::DoDrawRectangle(wxCoord x, wxCoord y, wxCoord w, wxCoord h) {
    if (!m_ok) return;
    CalcBoundingBox(x, y);
    CalcBoundingBox(x + w, y + h);
    recorder.rectangle(deviceBox(x, y, w, h));
}

void MetafileDCImpl::DoDrawEllipse(wxCoord x, wxCoord y, wxCoord w, wxCoord h) {
    if (!m_ok) return;
    CalcBoundingBox(x, y);
    CalcBoundingBox(x + w, y + h);
    recorder.ellipse(deviceBox(x, y, w, h));
}

void MetafileDCImpl::DoDrawLines(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset) {
    // Fewer than two points make no line, and returning here leaves the extent untouched.
    if (!m_ok || n < 2) return;
    recorder.polyline(devicePoints(n, points, xoffset, yoffset));
}

void MetafileDCImpl::DoDrawPolygon(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                                   wxPolygonFillMode fillStyle) {
    if (!m_ok || n < 2) return;
    recorder.polygon(devicePoints(n, points, xoffset, yoffset), fillStyle == wxWINDING_RULE
                                                                    ? EmfRecorder::FillRule::winding
                                                                    : EmfRecorder::FillRule::oddEven);
}
