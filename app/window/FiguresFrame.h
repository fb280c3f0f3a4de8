#pragma once

#include <wx/frame.h>

class FiguresHistory;
class wxChoice;

// The "Figures" window: over the history's span (a minute), the contact count,
// the cost per step in microseconds and each creature's controller outputs,
// one chart below the other, drawn from the history whenever it is refreshed.
// A choice at the top picks a creature whose latest inputs are drawn as bars
// beside its outputs (for controllers that read inputs; the random one reads
// none).
// The window only reads the history; the main window fills it four times a
// second and has this one repainted once a second. GUI thread only.
class FiguresFrame : public wxFrame {
public:
    // history is not owned and outlives the window (the main window, its
    // parent, owns both).
    FiguresFrame(wxWindow* parent, const FiguresHistory& history);

    // Creatures with a chart of their own; the others are counted in a note.
    static constexpr int maxCreatureCharts = 6;

    // The creature chosen for its inputs, 0 first; -1 for none (the default).
    int inputsCreature() const;
    // Offers creatures 1 to count in the choice, keeping the chosen one while
    // it still exists.
    void offerCreatures(int count);

private:
    wxChoice* inputsChoice;  // owned by the window
};
