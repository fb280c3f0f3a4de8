#pragma once

#include "app/capture/EmfRecorder.h"
#include "app/capture/FileReplacement.h"
#include "app/capture/Metafile.h"

#include <wx/dc.h>

#include <memory>
#include <optional>

// The implementation behind MetafileDC: turns the toolkit's drawing calls into
// metafile records. Recorded: pens (solid, dashed, dotted, transparent),
// brushes (any opaque style as a solid fill, transparent), points, lines,
// polylines, polygons with either fill rule, rectangles and ellipses. Clear
// records nothing: the picture has no surface of its own to fill. Text,
// bitmaps, arcs, rounded rectangles, flood fills, blits and clipping are not
// recorded; nothing in this program draws them on a picture.
//
// Coordinates are taken through the DC's logical-to-device mapping, so the
// picture's pixels are the device pixels; the extent (MaxX, MaxY) is the
// toolkit's bounding box over every point drawn.
//
// GUI thread only, like every DC.
class MetafileDCImpl : public wxDCImpl {
public:
    // Creates the temporary file that Close turns into fileName; the DC is not
    // valid (IsOk false) when that fails or the size is not positive.
    MetafileDCImpl(wxDC* owner, const wxString& fileName, int width, int height, const wxString& description);

    // See MetafileDC::Close.
    std::optional<Metafile> close();
    // See MetafileDC::Error.
    int error() const;

    bool CanDrawBitmap() const override { return false; }
    bool CanGetTextExtent() const override { return false; }
    void DoGetSize(int* width, int* height) const override;
    void DoGetSizeMM(int* width, int* height) const override;
    int GetDepth() const override { return 24; }
    wxSize GetPPI() const override { return wxSize(96, 96); }

    void Clear() override {}
    void SetFont(const wxFont& font) override { m_font = font; }
    void SetPen(const wxPen& pen) override;
    void SetBrush(const wxBrush& brush) override;
    void SetBackground(const wxBrush& brush) override { m_backgroundBrush = brush; }
    void SetBackgroundMode(int mode) override { m_backgroundMode = mode; }
#if wxUSE_PALETTE
    void SetPalette(const wxPalette&) override {}
#endif
    void SetLogicalFunction(wxRasterOperationMode function) override { m_logicalFunction = function; }

    wxCoord GetCharHeight() const override { return 0; }
    wxCoord GetCharWidth() const override { return 0; }
    void DoGetTextExtent(const wxString& string, wxCoord* x, wxCoord* y, wxCoord* descent = nullptr,
                         wxCoord* externalLeading = nullptr, const wxFont* theFont = nullptr) const override;

    void DoSetClippingRegion(wxCoord, wxCoord, wxCoord, wxCoord) override {}
    void DoSetDeviceClippingRegion(const wxRegion&) override {}

    bool DoFloodFill(wxCoord, wxCoord, const wxColour&, wxFloodFillStyle) override { return false; }
    bool DoGetPixel(wxCoord, wxCoord, wxColour*) const override { return false; }

    void DoDrawPoint(wxCoord x, wxCoord y) override;
    void DoDrawLine(wxCoord x1, wxCoord y1, wxCoord x2, wxCoord y2) override;
    void DoDrawArc(wxCoord, wxCoord, wxCoord, wxCoord, wxCoord, wxCoord) override {}
    void DoDrawEllipticArc(wxCoord, wxCoord, wxCoord, wxCoord, double, double) override {}
    void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override;
    void DoDrawRoundedRectangle(wxCoord, wxCoord, wxCoord, wxCoord, double) override {}
    void DoDrawEllipse(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override;
    void DoCrossHair(wxCoord, wxCoord) override {}
    void DoDrawIcon(const wxIcon&, wxCoord, wxCoord) override {}
    void DoDrawBitmap(const wxBitmap&, wxCoord, wxCoord, bool) override {}
    void DoDrawText(const wxString&, wxCoord, wxCoord) override {}
    void DoDrawRotatedText(const wxString&, wxCoord, wxCoord, double) override {}
    bool DoBlit(wxCoord, wxCoord, wxCoord, wxCoord, wxDC*, wxCoord, wxCoord, wxRasterOperationMode, bool,
                wxCoord, wxCoord) override {
        return false;
    }
    void DoDrawLines(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset) override;
    void DoDrawPolygon(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset,
                       wxPolygonFillMode fillStyle = wxODDEVEN_RULE) override;

private:
    EmfRecorder::Point device(wxCoord x, wxCoord y) const;
    EmfRecorder::Box deviceBox(wxCoord x, wxCoord y, wxCoord width, wxCoord height) const;
    std::vector<EmfRecorder::Point> devicePoints(int n, const wxPoint points[], wxCoord xoffset, wxCoord yoffset);

    int width;
    int height;
    EmfRecorder recorder;
    std::unique_ptr<FileReplacement> file;  // null once closed
    int closeError = 0;  // the file's error, kept when close drops the file
};
