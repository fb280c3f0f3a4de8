/*
 * Shows the sampled history as a column of charts under a row with a creature chooser. The frame
 * only arranges the controls; the plot window reads the history by reference and lays everything
 * out anew on each paint, so samples added since appear at the next one. A running y position
 * carries the layout from the contacts and cost charts through the legend, the creature charts and
 * the time axis to the input bars. The chooser doesn't touch the plot: inputsCreature reports the
 * choice, and the bars appear when the newest sample carries inputs.
 */
#include "app/window/FiguresFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcgraph.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include "app/window/FiguresData.h"
#include "app/window/WindowPlacement.h"

namespace {

const wxColour contactsColour(31, 119, 180);
const wxColour costColour(214, 39, 40);
// One colour per controller output, told apart also in grey.
const wxColour outputColours[] = {wxColour(31, 119, 180), wxColour(255, 127, 14), wxColour(44, 160, 44),
                                  wxColour(148, 103, 189), wxColour(140, 86, 75)};
// Must equal the length of outputColours, as it is the modulus that keeps the index inside the
// array.
constexpr int outputColourCount = 5;

constexpr int leftMargin = 56;   // room for the value labels
constexpr int rightMargin = 12;
constexpr int titleHeight = 18;  // above each chart
constexpr int axisHeight = 20;   // below the last chart: the time labels
constexpr int legendHeight = 20;

// The chart area: draws the history on every paint.
class FiguresPlot : public wxWindow {
public:
    // Only a reference to the history is kept, so the history has to outlive this window.
    FiguresPlot(wxWindow* parent, const FiguresHistory& history)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "figures"),
          history(history) {
        // Tells the toolkit not to erase the background before a paint; onPaint covers the whole
        // client area itself, so erasing would only add flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &FiguresPlot::onPaint, this);
    }

private:
    void onPaint(wxPaintEvent&) {
        // Drawn into a bitmap in this process and copied once: on a remote or
        // software X server, smoothed lines drawn on the window itself cost
        // the server far more, and its time is taken from the simulation.
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0) return;
        // The bitmap is kept between paints and made again only when the client size changes.
        if (!picture.IsOk() || picture.GetSize() != size) picture.Create(size, 24);
        {
            // The block ends both contexts before the bitmap is copied: the graphics context goes
            // first and finishes its drawing, then the memory context releases the bitmap.
            wxMemoryDC memory(picture);
            wxGCDC dc(memory);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetFont(GetFont());
            draw(dc, size);
        }
        wxPaintDC window(this);
        window.DrawBitmap(picture, 0, 0, false);
    }

    // One chart: frame, title, the value labels 0 and top, a line per value.
    template <class Value>
    void chart(wxDC& dc, const PlotArea& area, const wxString& title, double top, const wxColour& colour,
               Value value) {
        frame(dc, area, title, top);
        line(dc, area, top, colour, value);
    }

    // Draws everything of a chart but its data. The title sits in the titleHeight pixels above the
    // area and the value labels in the left margin, so the caller must leave both free.
    void frame(wxDC& dc, const PlotArea& area, const wxString& title, double top,
               const wxString& bottomLabel = "0") {
        const int x = static_cast<int>(area.left), y = static_cast<int>(area.top);
        const int w = static_cast<int>(area.width), h = static_cast<int>(area.height);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(title, x, y - titleHeight + 1);
        dc.SetPen(wxPen(wxColour(225, 225, 225)));
        // Three inner lines each way. In the history charts the vertical ones stand above the time
        // labels, 15 s apart for a span of 60 s.
        for (int quarter = 1; quarter < 4; ++quarter) {
            dc.DrawLine(x, y + h * quarter / 4, x + w, y + h * quarter / 4);
            dc.DrawLine(x + w * quarter / 4, y, x + w * quarter / 4, y + h);
        }
        dc.SetPen(wxPen(wxColour(120, 120, 120)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // One pixel larger each way, because a rectangle of width w ends at x + w - 1, while
        // plotLine puts the newest sample at x + w.
        dc.DrawRectangle(x, y, w + 1, h + 1);
        const wxString topLabel = wxString::Format("%g", top);
        const wxSize topSize = dc.GetTextExtent(topLabel);
        // Right-aligned, ending 4 pixels left of the chart, and centred on its top edge.
        dc.DrawText(topLabel, x - topSize.x - 4, y - topSize.y / 2);
        const wxSize bottomSize = dc.GetTextExtent(bottomLabel);
        dc.DrawText(bottomLabel, x - bottomSize.x - 4, y + h - bottomSize.y / 2);
    }

    template <class Value>
    void line(wxDC& dc, const PlotArea& area, double top, const wxColour& colour, Value value) {
        dc.SetPen(wxPen(colour, 2));
        // Pieces are drawn separately so that a stretch without a value stays a gap instead of
        // being bridged by a straight line.
        for (const std::vector<PlotPoint>& piece : plotLine(history, area, top, value)) {
            std::vector<wxPoint> points;
            points.reserve(piece.size());
            for (const PlotPoint& p : piece)
                points.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
            // A polyline needs two points, so a lone sample between gaps is doubled.
            if (points.size() == 1) points.push_back(points.front());
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
    }

    // Lays the charts out from top to bottom. The heights are fixed first, from the number of
    // charts and the room left after titles, legend and axes; then each part is drawn at y and
    // moves it on.
    void draw(wxDC& dc, const wxSize& size) {
        const auto& samples = history.all();
        const int creatures = samples.empty() ? 0 : samples.back().creatures;
        const int shown = std::min(creatures, FiguresFrame::maxCreatureCharts);
        // Taken from the newest sample: outputs holds all creatures' values in one row, so 10
        // values for 2 creatures make 5 each.
        const int perCreature =
            creatures > 0 ? static_cast<int>(samples.back().outputs.size()) / creatures : 0;

        const FiguresSample* latest = samples.empty() ? nullptr : &samples.back();
        const bool inputs = latest != nullptr && !latest->inputs.empty();
        // The two upper charts and the inputs weigh twice a creature's chart.
        const double weights = 4.0 + shown + (inputs ? 2.0 : 0.0);
        // The inputs come below the time axis, with room for their own lowest label.
        const double room = size.y - axisHeight - (shown > 0 ? legendHeight : 0) -
                            titleHeight * (2 + shown + (inputs ? 1 : 0)) - (inputs ? axisHeight + 8 : 0);
        // For a plot 600 high with two creatures and no inputs, the room is 600 - 20 - 20 - 72 =
        // 488 and the weights are 6, so a creature's chart gets 81 pixels and an upper one 163.
        // The minimum of 10 keeps heights positive in a tiny window, where the lower charts then
        // run off the bottom.
        const double unit = std::max(room / weights, 10.0);
        const double width = std::max(size.x - leftMargin - rightMargin, 10);
        double y = titleHeight;
        // Returns the next chart's area and moves y past it and past the title of the chart after
        // it. After the last chart y is therefore titleHeight below its bottom edge, which the
        // legend and the axis subtract again.
        auto nextArea = [&](double weight) {
            const PlotArea area{leftMargin, y, width, unit * weight};
            y += unit * weight + titleHeight;
            return area;
        };

        double maxContacts = 0.0, maxCost = 0.0;
        for (const FiguresSample& s : samples) {
            maxContacts = std::max(maxContacts, static_cast<double>(s.contacts));
            if (!std::isnan(s.microsecondsPerStep)) maxCost = std::max(maxCost, s.microsecondsPerStep);
        }
        const wxString contactsNow = samples.empty() ? wxString() : wxString::Format(": %d", samples.back().contacts);
        // The scale follows the largest value in the whole history, not just the newest. With no
        // contacts at all niceCeiling gives 1, so plotLine still gets a top above 0 and draws the
        // line along the bottom.
        chart(dc, nextArea(2.0), "Contacts" + contactsNow, niceCeiling(maxContacts), contactsColour,
              [](const FiguresSample& s) { return static_cast<double>(s.contacts); });
        wxString costNow;
        if (!samples.empty() && !std::isnan(samples.back().microsecondsPerStep))
            costNow = wxString::Format(": %.0f", samples.back().microsecondsPerStep);
        chart(dc, nextArea(2.0), wxString::FromUTF8("Cost per step (µs)") + costNow, niceCeiling(maxCost),
              costColour, [](const FiguresSample& s) { return s.microsecondsPerStep; });

        if (shown > 0) {
            // The legend of the outputs' colours, above their charts.
            int x = leftMargin;
            // Starts in the strip already left for the next title; adding legendHeight to y
            // afterwards moves that title below the legend.
            const int legendY = static_cast<int>(y - titleHeight + 2);
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText("Controller outputs:", x, legendY);
            x += dc.GetTextExtent("Controller outputs:").x + 10;
            for (int k = 0; k < perCreature; ++k) {
                dc.SetPen(wxPen(outputColours[k % outputColourCount], 3));
                dc.DrawLine(x, legendY + 8, x + 18, legendY + 8);
                const wxString label = wxString::Format("%d", k + 1);
                dc.DrawText(label, x + 22, legendY);
                x += 22 + dc.GetTextExtent(label).x + 12;
            }
            if (creatures > shown) {
                dc.DrawText(wxString::Format("(first %d of %d creatures)", shown, creatures), x + 8, legendY);
            }
            y += legendHeight;
        }
        for (int c = 0; c < shown; ++c) {
            const PlotArea area = nextArea(1.0);
            frame(dc, area, wxString::Format("Creature %d", c + 1), 1.0);
            for (int k = 0; k < perCreature; ++k) {
                // Index into the flat row of outputs: with 5 per creature, the third output of the
                // second creature is 1 * 5 + 2 = 7.
                const std::size_t index = static_cast<std::size_t>(c * perCreature + k);
                line(dc, area, 1.0, outputColours[k % outputColourCount], [index](const FiguresSample& s) {
                    // A sample with fewer outputs than the newest one yields NaN, which breaks the
                    // line rather than reading past the end.
                    return index < s.outputs.size() ? static_cast<double>(s.outputs[index]) : std::nan("");
                });
            }
        }

        // The time axis under the last chart of the history; the inputs, a
        // snapshot, come after it.
        const double historyBottom = y;
        // Undoes the title gap that nextArea added, which puts the labels 3 pixels below the last
        // chart.
        const double axisY = y - titleHeight + 3;
        dc.SetTextForeground(*wxBLACK);
        const int span = static_cast<int>(history.timeSpan());
        // For a span of 60 the labels are -60 s, -45 s, -30 s, -15 s and now.
        for (int quarter = 0; quarter <= 4; ++quarter) {
            const wxString label =
                quarter == 4 ? wxString("now") : wxString::Format("-%d s", span - span * quarter / 4);
            const wxSize extent = dc.GetTextExtent(label);
            const double x = leftMargin + width * quarter / 4.0 - extent.x / 2.0;
            // Each label is centred on its grid line, but shifted left if needed to end 2 pixels
            // before the window's edge.
            dc.DrawText(label, static_cast<int>(std::min(x, size.x - extent.x - 2.0)), static_cast<int>(axisY));
        }
        if (inputs) {
            y = historyBottom + axisHeight;
            inputBars(dc, nextArea(2.0), *latest);
        }
    }

    // The chosen creature's latest inputs as bars from the middle line, -1 at
    // the bottom and 1 at the top (larger values drawn to the edge), coloured
    // by what they are: touch readings, heading, velocity, spring stretches
    // and clock, in the order the creature fills them in.
    void inputBars(wxDC& dc, const PlotArea& area, const FiguresSample& sample) {
        const std::vector<float>& values = sample.inputs;
        frame(dc, area, wxString::Format("Creature %d inputs (now)", sample.inputsOf + 1), 1.0, "-1");
        const int count = static_cast<int>(values.size());
        const int touch = std::max(0, count - 50);  // the fixed part is 50 values
        // Exclusive end index of each colour group. For 60 values touch is 10 and the ends are 10,
        // 12, 14, 58 and 60. Below 50 values touch is 0 and later ends may exceed count, which is
        // harmless because the loop stops at count.
        const int groupEnds[] = {touch, touch + 2, touch + 4, touch + 48, count};
        const wxColour groupColours[] = {wxColour(214, 39, 40), wxColour(31, 119, 180), wxColour(44, 160, 44),
                                         wxColour(148, 103, 189), wxColour(255, 127, 14)};
        const double middle = area.top + area.height / 2.0;
        const double barWidth = area.width / std::max(count, 1);
        dc.SetPen(wxPen(wxColour(120, 120, 120)));
        dc.DrawLine(static_cast<int>(area.left), static_cast<int>(middle),
                    static_cast<int>(area.left + area.width), static_cast<int>(middle));
        int group = 0;
        for (int i = 0; i < count; ++i) {
            while (group < 4 && i >= groupEnds[group]) ++group;
            // NaN has to be caught before the clamp, which would pass it on into the pixel
            // arithmetic; it is drawn like 0.
            const double v = std::isnan(values[i]) ? 0.0 : std::clamp(static_cast<double>(values[i]), -1.0, 1.0);
            // Rectangles grow downwards, so a positive bar starts above the middle and a negative
            // one at it. In an area 100 high, 0.5 starts 25 pixels above the middle, -0.5 starts
            // at the middle, and both are 25 high.
            const double top = v >= 0.0 ? middle - v * area.height / 2.0 : middle;
            // At least one pixel, so that an input of 0 still shows where its bar stands.
            const double height = std::max(std::fabs(v) * area.height / 2.0, 1.0);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(groupColours[group]));
            // The left edge comes from the unrounded width, so rounding errors don't add up across
            // the bars. The pixel taken off the width separates neighbours; very narrow bars keep
            // one pixel and may touch.
            dc.DrawRectangle(static_cast<int>(area.left + i * barWidth), static_cast<int>(top),
                             std::max(static_cast<int>(barWidth) - 1, 1), static_cast<int>(std::lround(height)));
        }
    }

    const FiguresHistory& history;
    wxBitmap picture;  // the last paint, the client area's size
};

}  // namespace

FiguresFrame::FiguresFrame(wxWindow* parent, const FiguresHistory& history)
    : wxFrame(parent, wxID_ANY, "Tok World Figures", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, "figures") {
    SetBackgroundColour(*wxWHITE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Inputs of:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    inputsChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "inputs");
    // Entry 0 stands for no creature; inputsCreature and offerCreatures both rely on creature c,
    // counted from 0, being entry c + 1.
    inputsChoice->Append("none");
    inputsChoice->SetSelection(0);
    row->Add(inputsChoice, 0, wxALL, 2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxEXPAND);
    column->Add(new FiguresPlot(this, history), 1, wxEXPAND);
    SetSizer(column);
    // Has to come before the placement below, which starts from the frame's resulting outer size.
    SetClientSize(400, 600);
    // Beside the main window rather than over its picture, as far as the
    // display allows.
    if (parent) {
        const wxRect main = parent->GetScreenRect();
        const int display = wxDisplay::GetFromWindow(parent);
        // Falls back to display 0 when the parent lies on none.
        const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
        const wxSize size = GetSize();
        const ScreenRect place = placeBeside({main.x, main.y, main.width, main.height}, size.x, size.y,
                                             {area.x, area.y, area.width, area.height}, 12);
        SetSize(place.x, place.y, place.width, place.height);
    }
}

// Entry 0 becomes -1, none chosen, and entry 3 becomes creature 2, counted from 0 as in
// FiguresSample::inputsOf.
int FiguresFrame::inputsCreature() const { return inputsChoice->GetSelection() - 1; }

void FiguresFrame::offerCreatures(int count) {
    const int offered = static_cast<int>(inputsChoice->GetCount()) - 1;
    // With an unchanged count the list is left alone, so repeated calls don't rebuild it.
    if (offered == count) return;
    // Read before Clear, which discards the selection.
    const int chosen = inputsCreature();
    inputsChoice->Clear();
    inputsChoice->Append("none");
    for (int c = 1; c <= count; ++c) inputsChoice->Append(wxString::Format("Creature %d", c));
    // Keeps the choice if that creature still exists: creature 2 stays at entry 3 when count is 5,
    // but falls back to none when count is 2. A choice of none, -1, gives entry 0 again.
    inputsChoice->SetSelection(chosen < count ? chosen + 1 : 0);
}
