#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "app/KorvanApp.h"
#include "scene/SceneSession.h"
#include "scene/SessionLog.h"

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
        unsigned int seed = 0;  // 0: from the scene file, else from the clock
        std::string tracePath;  // empty: no trace
        std::uint64_t every = 1;  // trace steps that are multiples of this, and the last
        std::string recordPath;  // empty: "Stop Recording" asks for a file
        double benchmarkSeconds = 0.0;  // > 0: run at "Maximum speed" this long, print the speed, quit
        bool readout = false;   // the performance read-out on from the start
        bool figures = false;   // the "Figures" window open from the start
        int threads = 1;        // the threads each world's step may use (World::setThreads)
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
    // Shows a world newly built from the session in place of the current one;
    // the log follows it in mode.
    void runSessionWorld(SessionLog::Mode mode);
    // Replay for a scene with mouse events, which only a record or a scripted
    // scene has; otherwise the person's mouse.
    SessionLog::Mode modeForScene() const;
    // The menu items and the status bar's seed field after a change of mode.
    void showLogMode();
    // Asks where to save a finished recording (or writes it to the path from
    // the command line) until it is saved or the person gives it up.
    void saveRecording(const Scene& record);
    // Ends a recording that is running and saves it.
    void finishRecording();
    // Ends a recording that is running and returns it (nothing if none ran).
    std::optional<Scene> takeRecording();
    // takeRecording, with the saving (which may ask where) once the steps
    // run again: for the commands run between two steps.
    void finishRecordingLater();
    // The measurement of --benchmark-seconds: prints the steps per second and
    // closes the window.
    void reportBenchmark();
    // Opens the scene file, or tells why not in a dialog and keeps the world.
    void openScene(const std::string& path);
    // openScene's second half, between two steps: the checked file replaces the world.
    void showScene(const std::string& path);
    // The Restart command, between two steps.
    void restart();
    void showSceneError(const std::string& message);

    void onOpenScene(wxCommandEvent& event);
    void onRecentScene(wxCommandEvent& event);
    void onRestart(wxCommandEvent& event);
    void onStartRecording(wxCommandEvent& event);
    void onStopRecording(wxCommandEvent& event);
    void onStopReplay(wxCommandEvent& event);

    SceneSession session;
    SessionLog log;
    std::string startError;  // a bad scene file named on the command line
    KorvanMainFrame* frame = nullptr;  // owned by the toolkit
    std::unique_ptr<wxFileHistory> history;
    wxTimer benchmarkTimer;
    std::chrono::steady_clock::time_point benchmarkStart;
    double benchmarkProcessorStart = 0.0;  // the process's processor seconds at the start
};
