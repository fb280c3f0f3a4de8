/*
 * Paints a 32 by 32 bitmap through a memory device context and converts it to an icon once the
 * context has let go of the bitmap.
 */
#include "app/window/AppIcon.h"

#include <cmath>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace {

constexpr double pi = 3.141592653589793;

}  // namespace

wxIcon makeAppIcon() {
    constexpr int size = 32;
    wxBitmap bitmap(size, size, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(0, 0, 0), 2));
        dc.SetBrush(*wxWHITE_BRUSH);
        // The one-pixel inset leaves room for the two-pixel border inside the bitmap.
        dc.DrawRectangle(1, 1, size - 2, size - 2);

        // The creature: a ring of eight small balls joined by springs.
        const wxColour slate(112, 128, 144);
        dc.SetPen(wxPen(wxColour(211, 211, 211), 1));
        wxPoint ring[8];
        for (int i = 0; i < 8; ++i) {
            const double a = 2.0 * pi * i / 8.0;
            // Centre (12, 19), radius 7: for i = 1 both offsets are 4.95, rounded to 5, which
            // gives (17, 24).
            ring[i] = wxPoint(12 + static_cast<int>(std::lround(7.0 * std::cos(a))),
                              19 + static_cast<int>(std::lround(7.0 * std::sin(a))));
        }
        // The modulo joins ball 7 back to ball 0.
        for (int i = 0; i < 8; ++i) dc.DrawLine(ring[i], ring[(i + 1) % 8]);
        dc.SetPen(wxPen(slate, 1));
        dc.SetBrush(wxBrush(slate));
        for (const wxPoint& p : ring) dc.DrawCircle(p, 2);

        // A free ball.
        dc.SetPen(wxPen(wxColour(0, 0, 0), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(wxPoint(24, 9), 4);
        dc.SelectObject(wxNullBitmap);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
