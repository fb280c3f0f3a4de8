#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/KorvanApp.h"
#include "app/SceneSession.h"

class KorvanMainFrame;
class wxCommandEvent;
class wxFileHistory;
class wxTimer;

// The program's application: builds the world before any window exists,
// opens the main window on it and deletes the world at exit, after the window
// and its simulation thread are gone. It owns the worlds the window shows:
// the "File" menu's scene commands (open, recent, restart) come here, and
// each replaces the world between two steps.
class DemoApp : public KorvanApp {
public:
    // What the command line asks for; main() sets it before the toolkit
    // creates the application.
    struct StartOptions {
        std::string scenePath;  // empty: the demo scene
        unsigned int seed = 0;  // 0: from the clock
        bool readout = false;   // the performance read-out on from the start
        bool figures = false;   // the "Figures" window open from the start
        // Above 0: run at "Maximum speed" for this many seconds, print the steps
        // taken and the steps per second, and quit; for measuring what the
        // read-out and the figures cost.
        double maximumSpeedSeconds = 0.0;
    };
    static void setStartOptions(StartOptions options);

    DemoApp();
    ~DemoApp() override;

    // GUI thread: opens the main window and starts the simulation. The base
    // class's command-line processing is deliberately not run: main() has
    // read the command line.
    bool OnInit() override;
    int OnExit() override;

private:
    // Shows a world newly built from the session in place of the current one.
    void runSessionWorld();
    // Opens the scene file, or tells why not in a dialog and keeps the world.
    void openScene(const std::string& path);
    void showSceneError(const std::string& message);

    void onOpenScene(wxCommandEvent& event);
    void onRecentScene(wxCommandEvent& event);
    void onRestart(wxCommandEvent& event);
    // The end of the timed run at "Maximum speed": prints its figures, quits.
    void endTimedRun();

    SceneSession session;
    std::string startError;  // a bad scene file named on the command line
    KorvanMainFrame* frame = nullptr;  // owned by the toolkit
    std::unique_ptr<wxFileHistory> history;
    std::unique_ptr<wxTimer> timedRun;
    std::uint64_t timedRunFirstStep = 0;
    double timedRunStart = 0.0;  // steady-clock seconds
    double timedRunCpuStart = 0.0;  // the process's CPU seconds
};
