/*
 * Forwards drawing to whatever device context setDC last supplied. Colours become that context's
 * current brush and pen, so they have to be set before the shapes that use them, and again after
 * the context is switched. Status text takes a separate path and works without a context.
 */
#include "app/window/DCPainter.h"

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>
#include <wx/statusbr.h>

#include "draw/Colour.h"

DCPainter::DCPainter(int originX, int originY, float scale, wxStatusBar* statusBar)
    : DevicePainter(static_cast<float>(originX), static_cast<float>(originY), scale, 1, -1),
      statusBar(statusBar) {}

void DCPainter::setDC(wxDC* newDC) { dc = newDC; }

void DCPainter::clear() {
    if (dc) dc->Clear();
}

void DCPainter::setFillColour(Colour colour) {
    if (!dc) return;
    if (colour.transparent) {
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        return;
    }
    const wxColour rgb(colour.red, colour.green, colour.blue);
    // The toolkit's shared list owns the brush and returns the same one for a repeated colour, so
    // nothing is freed here.
    dc->SetBrush(*wxTheBrushList->FindOrCreateBrush(rgb, wxBRUSHSTYLE_SOLID));
}

void DCPainter::setLineColour(Colour colour) {
    if (!dc) return;
    if (colour.transparent) {
        dc->SetPen(*wxTRANSPARENT_PEN);
        return;
    }
    const wxColour rgb(colour.red, colour.green, colour.blue);
    // Outlines are one pixel wide whatever the scale.
    dc->SetPen(*wxThePenList->FindOrCreatePen(rgb, 1, wxPENSTYLE_SOLID));
}

void DCPainter::showTextInField(const char* text, int field) {
    // A field the status bar does not have is ignored rather than asserted on.
    if (!statusBar || field < 0 || field >= statusBar->GetFieldsCount()) return;
    statusBar->SetStatusText(wxString::FromUTF8(text), field);
}

void DCPainter::deviceLine(int x1, int y1, int x2, int y2) {
    if (dc) dc->DrawLine(x1, y1, x2, y2);
}

void DCPainter::deviceEllipse(int x, int y, int width, int height) {
    if (dc) dc->DrawEllipse(x, y, width, height);
}

void DCPainter::deviceRectangle(int x, int y, int width, int height) {
    if (dc) dc->DrawRectangle(x, y, width, height);
}

void DCPainter::devicePolygon(const CapsulePolygon& points) {
    if (!dc) return;
    wxPoint devicePoints[capsulePointCount];
    for (int i = 0; i < capsulePointCount; ++i) devicePoints[i] = wxPoint(points[i].x, points[i].y);
    // The offsets are 0 because the points are already device pixels.
    dc->DrawPolygon(capsulePointCount, devicePoints, 0, 0, wxODDEVEN_RULE);
}
