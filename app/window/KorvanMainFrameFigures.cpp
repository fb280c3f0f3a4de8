// The live figures: the performance read-out in the status bar and the
// "Figures" window, both fed by samples taken a few times a second.
#include "app/window/KorvanMainFrame.h"

#include <chrono>
#include <cmath>

#include <wx/menu.h>
#include <wx/statusbr.h>

#include "app/window/FiguresFrame.h"
#include "world/Simulation.h"
#include "world/StepStatistics.h"

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Four samples a second: a read-out that a person can follow, and 240 points
// a minute for the plots.
constexpr int figuresIntervalMs = 250;
constexpr int samplesPerFiguresPaint = 4;

}  // namespace

void KorvanMainFrame::showReadout(bool on) {
    readoutOn = on;
    GetMenuBar()->Check(idReadout, on);
    // A size smaller than the bar's own, so that the read-out's figures fit
    // between the step and the seed at the window's width.
    wxStatusBar* bar = GetStatusBar();
    if (!statusFont.IsOk()) statusFont = bar->GetFont();
    bar->SetFont(on ? statusFont.Smaller() : statusFont);
    bar->Refresh();
    // The fields follow the new font's widths.
    fittedWidths[0] = fittedWidths[1] = 0;
    fitStatusFields();
    if (!on) showFittedMessage();
    updateFiguresTimer();
    if (on) sampleFigures();
}

void KorvanMainFrame::paintStaleFigures() {
    // Right after a render the simulation thread is stepping and the next
    // render is a frame away: the time a paint may take without keeping that
    // thread waiting for the GUI thread, which a paint at any other moment can.
    if (!figuresStale || !figures) return;
    figuresStale = false;
    figuresPainted = true;
    samplesSincePaint = 0;
    figures->Refresh(false);
    figures->Update();
}

void KorvanMainFrame::openFigures() {
    if (!figures) {
        figures = new FiguresFrame(this, figuresHistory);
        figuresPainted = false;
        figures->Bind(wxEVT_CLOSE_WINDOW, &KorvanMainFrame::onFiguresClosed, this);
        updateFiguresTimer();
        sampleFigures();
    }
    figures->Show();
    figures->Raise();
}

void KorvanMainFrame::onReadout(wxCommandEvent&) {
    // Chosen in the menu or by its key, the item has already changed its
    // check mark; a command sent from code without touching it toggles.
    const bool checked = GetMenuBar()->IsChecked(idReadout);
    showReadout(checked != readoutOn ? checked : !readoutOn);
}

void KorvanMainFrame::onFigures(wxCommandEvent&) { openFigures(); }

void KorvanMainFrame::onFiguresClosed(wxCloseEvent& event) {
    figures = nullptr;
    updateFiguresTimer();
    event.Skip();  // the window destroys itself
}

void KorvanMainFrame::updateFiguresTimer() {
    const bool wanted = readoutOn || figures;
    if (wanted && !figuresTimer.IsRunning()) {
        sampled = false;
        recentReadings.clear();
        figuresHistory.clear();
        figuresTimer.Start(figuresIntervalMs);
    } else if (!wanted && figuresTimer.IsRunning()) {
        figuresTimer.Stop();
    }
}

void KorvanMainFrame::showLongStep() {
    if (!readoutOn || steadySeconds() - lastMessageTime < messageSeconds) return;
    const double seconds = std::chrono::duration<double>(thread.meter.underWay()).count();
    SetStatusText(wxString::FromUTF8(longStepText(seconds)), messageField);
}

void KorvanMainFrame::onFiguresTimer(wxTimerEvent&) {
    sampleFigures();
    // With no step to draw (step by step) or the window minimised no render
    // comes to paint the figures after; nor is there a stepping thread that
    // a paint now could keep waiting.
    if (thread.isStepByStep() || IsIconized()) paintStaleFigures();
}

void KorvanMainFrame::sampleFigures() {
    FiguresSample sample;
    StepStatistics statistics;
    {
        // Only copies under the lock: the stepping waits no longer than that.
        // A long step is not waited for: the read-out says it is under way.
        std::unique_lock<SimulationLock> guard(lock, std::defer_lock);
        if (!lockWithPatience(guard)) {
            showLongStep();
            return;
        }
        statistics = stepStatistics(*simulation);
        sample.creatures = creatureOutputs(*simulation, sample.outputs);
        if (figures) {
            sample.inputsOf = figures->inputsCreature();
            creatureInputs(*simulation, sample.inputsOf, sample.inputs);
        }
    }
    if (figures) figures->offerCreatures(sample.creatures);
    const StepMeter::Reading reading = thread.meter.read();
    const double now = steadySeconds();
    StepRates rates;
    rates.microsecondsPerStep = std::nan("");
    if (sampled) rates = stepRates(lastReading, reading, now - lastSampleTime);
    lastReading = reading;
    lastSampleTime = now;
    sampled = true;

    sample.time = now;
    sample.contacts = statistics.contacts;
    sample.microsecondsPerStep = rates.microsecondsPerStep;
    figuresHistory.add(std::move(sample));
    // The plots span a minute: once a second is often enough to redraw them.
    if (++samplesSincePaint >= samplesPerFiguresPaint || !figuresPainted) figuresStale = figures != nullptr;

    recentReadings.add(now, reading);
    if (readoutOn && now - lastMessageTime >= messageSeconds) {
        SetStatusText(wxString::FromUTF8(readoutText(recentReadings.lastSecond(), statistics)), messageField);
    }
}
