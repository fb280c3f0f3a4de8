#include "app/DemoApp.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <sys/resource.h>

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/window/FiguresFrame.h"
#include "app/window/KorvanMainFrame.h"
#include "scene/InputError.h"
#include "scene/OutputFile.h"
#include "world/World.h"

namespace {

// Kept outside the class object because the constructor already reads it, so setStartOptions has
// to be called before the application is created.
DemoApp::StartOptions startOptions;

// User and system CPU seconds of the whole process, every thread included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: 2 s and 500000 µs give 2.5.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The recent scenes are kept in the user's configuration folder, as the XDG
// base directories name it: $XDG_CONFIG_HOME/tokworld/tokworld.conf, by default
// under ~/.config.
wxString configPath() {
    wxString base;
    // A variable that is set but empty counts as unset.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty()) base = wxGetHomeDir() + "/.config";
    return base + "/tokworld/tokworld.conf";
}

wxFileConfig makeConfig() {
    // The path is passed as the local file and the global one is left empty, so only the user's
    // file is used.
    return wxFileConfig("tokworld", wxEmptyString, configPath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

std::string fileName(const std::string& path) {
    return path.empty() ? "the demo scene" : std::filesystem::path(path).filename().string();
}

// The status bar's line for a trace that failed, in the form of a failed
// capture's ("Capture failed: PATH: cause"), which keeps the cause readable
// when the path is shortened; a reason of another form is shown whole.
std::string traceFailureMessage(const std::string& reason) {
    const std::string& path = startOptions.tracePath;
    const std::string written = "cannot write \"" + path + "\": ";
    if (reason.rfind(written, 0) != 0) return "Trace failed: " + reason;
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return "Trace failed: " + (error ? path : whole.lexically_normal().string()) + ": " +
           reason.substr(written.size());
}

}  // namespace

void DemoApp::setStartOptions(StartOptions options) { startOptions = std::move(options); }

DemoApp::DemoApp() : session(startOptions.seed != 0 ? startOptions.seed : SceneSession::clockSeed()) {
    if (!startOptions.scenePath.empty()) {
        try {
            session.open(startOptions.scenePath);
            // As in the headless tool, a seed on the command line wins over the file's.
            if (startOptions.seed != 0) session.setSeed(startOptions.seed);
        } catch (const InputError& e) {
            startError = e.what();
        }
    }
    if (!startOptions.tracePath.empty()) {
        try {
            log.traceTo(startOptions.tracePath, startOptions.every);
        } catch (const InputError& e) {
            startError += (startError.empty() ? "" : "\n") + std::string(e.what());
        }
    }
    std::unique_ptr<World> world = session.build();
    world->setThreads(startOptions.threads);
    log.attach(*world, modeForScene(), session.scene());
    simulation = world.release();
}

DemoApp::~DemoApp() {
    // The window is gone: a trace that fails now is reported on standard error.
    log.onTraceFailed = nullptr;
    log.detach();  // the trace's last line, while the world still exists
    delete simulation;
    simulation = nullptr;
}

bool DemoApp::OnInit() {
    frame = new KorvanMainFrame(_("Tok World"), simulation, 600, 400, 100);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) frame->keepClipboardAtClose(program.string());

    history = std::make_unique<wxFileHistory>(6);
    history->UseMenu(frame->recentScenesMenu());
    {
        wxLogNull quiet;  // no list yet is no error
        wxFileConfig config = makeConfig();
        history->Load(config);
    }
    frame->Bind(wxEVT_MENU, &DemoApp::onOpenScene, this, idOpenScene);
    frame->Bind(wxEVT_MENU, &DemoApp::onRestart, this, idRestart);
    frame->Bind(wxEVT_MENU, &DemoApp::onRecentScene, this, wxID_FILE1, wxID_FILE9);
    frame->Bind(wxEVT_MENU, &DemoApp::onStartRecording, this, idStartRecording);
    frame->Bind(wxEVT_MENU, &DemoApp::onStopRecording, this, idStopRecording);
    frame->Bind(wxEVT_MENU, &DemoApp::onStopReplay, this, idStopReplay);
    log.onReplayEnded = [this] {
        // From the stepping thread: the window hears of it on the GUI thread.
        frame->CallAfter([this] {
            showLogMode();
            frame->showMessage("Replay ended; the mouse is yours");
        });
    };
    log.onTraceFailed = [this](const std::string& reason) {
        // From whichever thread wrote, under the lock: the window hears of it
        // on the GUI thread, as of a capture that failed.
        std::cerr << reason << '\n';
        const wxString message = wxString::FromUTF8(traceFailureMessage(reason));
        frame->CallAfter([this, message] { frame->showMessage(message); });
    };
    frame->setStepHooks(&log);
    // A recording running when the window closes is saved first.
    frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // During a long step the windows go at once; the program ends when
        // the step does, after saving what it must.
        if (frame->longStepUnderWay()) {
            if (frame->figuresWindow()) frame->figuresWindow()->Hide();
            frame->Hide();
        }
        finishRecording();
        event.Skip();
    });

    frame->Show(true);
    SetTopWindow(frame);
    showLogMode();
    if (!session.path().empty()) {
        history->AddFileToHistory(wxString::FromUTF8(std::filesystem::absolute(session.path()).string()));
        frame->showMessage(wxString::FromUTF8("Opened " + fileName(session.path())));
    }
    frame->startSimulation();
    if (startOptions.benchmarkSeconds > 0.0) {
        frame->selectSpeed(idMaximumSpeed);
        benchmarkStart = std::chrono::steady_clock::now();
        benchmarkProcessorStart = processCpuSeconds();
        benchmarkTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { reportBenchmark(); });
        benchmarkTimer.StartOnce(static_cast<int>(startOptions.benchmarkSeconds * 1000.0));
    }
    if (startOptions.readout) frame->showReadout(true);
    if (startOptions.figures) frame->openFigures();
    if (!startError.empty()) {
        std::cerr << startError << '\n';
        // Once the window is up, so that the dialog has it as parent.
        CallAfter([this] { showSceneError(startError); });
    }
    return true;
}

int DemoApp::OnExit() {
    // Null if OnInit did not get as far as creating the list; saving then would have nothing to
    // write.
    if (history) {
        // A list that cannot be saved is not worth a message at exit.
        wxLogNull quiet;
        // Creates missing parent folders too, as a new user may have none of them yet.
        wxFileName::Mkdir(wxFileName(configPath()).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileConfig config = makeConfig();
        history->Save(config);
        config.Flush();
    }
    return KorvanApp::OnExit();
}

void DemoApp::runSessionWorld(SessionLog::Mode mode) {
    Simulation* previous = frame->replaceSimulation([this, mode] {
        std::unique_ptr<World> world = session.build();
        world->setThreads(startOptions.threads);
        log.attach(*world, mode, session.scene());
        return world.release();
    });
    simulation = frame->getSimulation();
    delete previous;
    showLogMode();
}

SessionLog::Mode DemoApp::modeForScene() const {
    return session.scene().mouseEvents.empty() ? SessionLog::Mode::plain : SessionLog::Mode::replay;
}

void DemoApp::showLogMode() {
    SessionLog::Mode mode;
    {
        std::lock_guard<SimulationLock> guard(frame->simulationLock());
        mode = log.mode();
    }
    wxMenuBar* bar = frame->GetMenuBar();
    bar->Enable(idStartRecording, mode != SessionLog::Mode::recording);
    bar->Enable(idStopRecording, mode == SessionLog::Mode::recording);
    bar->Enable(idStopReplay, mode == SessionLog::Mode::replay);
    // A short mark before the seed, so that both fit the field.
    const char* mark = mode == SessionLog::Mode::recording ? "REC "
                       : mode == SessionLog::Mode::replay  ? "PLAY "
                                                           : "";
    const wxString text = wxString::Format("%sSeed: %u", mark, session.seed());
    frame->SetStatusText(text, KorvanMainFrame::seedField);
}

void DemoApp::saveRecording(const Scene& record) {
    const std::string text = record.toText();
    const auto write = [&text](const std::string& path) {
        OutputFile file(path);  // a temporary file renamed when complete
        file.write(text);
        file.commit();
    };
    const std::string steps = std::to_string(record.steps.value_or(0));
    std::string path = startOptions.recordPath;
    while (true) {
        if (path.empty()) {
            wxFileDialog dialog(frame, "Save Recording", wxEmptyString, "recording.json",
                                "Scene files (*.json)|*.json|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (dialog.ShowModal() != wxID_OK) {
                frame->showMessage("Recording discarded");
                return;
            }
            path = dialog.GetPath().utf8_string();
        }
        try {
            write(path);
            // The whole path, as for a capture: the status bar shortens it from its left.
            std::error_code error;
            const std::filesystem::path saved = std::filesystem::absolute(path, error);
            const std::string shown = error ? path : saved.lexically_normal().string();
            frame->showMessage(wxString::FromUTF8("Recording of " + steps + " steps saved to " + shown));
            return;
        } catch (const std::exception& e) {
            // Nothing is lost: the person is asked for another place.
            std::cerr << e.what() << '\n';
            wxMessageBox(wxString::FromUTF8(e.what()), "Recording not saved", wxOK | wxICON_ERROR, frame);
            path.clear();
        }
    }
}

std::optional<Scene> DemoApp::takeRecording() {
    std::optional<Scene> record;
    {
        std::lock_guard<SimulationLock> guard(frame->simulationLock());
        if (log.mode() != SessionLog::Mode::recording) return record;
        record = log.stopRecording(session.scene(), session.seed());
    }
    showLogMode();
    return record;
}

void DemoApp::finishRecording() {
    if (std::optional<Scene> record = takeRecording()) saveRecording(*record);
}

void DemoApp::finishRecordingLater() {
    if (std::optional<Scene> record = takeRecording())
        frame->CallAfter([this, saved = std::move(*record)] { saveRecording(saved); });
}

void DemoApp::onStartRecording(wxCommandEvent&) {
    // The record holds everything from the scene's start: the world starts again.
    frame->betweenSteps(
        [this] {
            runSessionWorld(SessionLog::Mode::recording);
            frame->showMessage("Recording from step 1");
        },
        "Recording starts after the step under way");
}

void DemoApp::onStopRecording(wxCommandEvent&) {
    frame->betweenSteps([this] { finishRecordingLater(); }, "Recording stops after the step under way");
}

void DemoApp::onStopReplay(wxCommandEvent&) {
    frame->betweenSteps(
        [this] {
            {
                std::lock_guard<SimulationLock> guard(frame->simulationLock());
                log.stopReplay();
            }
            showLogMode();
            frame->showMessage("Replay stopped; the mouse is yours");
        },
        "Replay stops after the step under way");
}

void DemoApp::reportBenchmark() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - benchmarkStart).count();
    std::uint64_t steps = 0;
    {
        std::lock_guard<SimulationLock> guard(frame->simulationLock());
        steps = log.stepsTaken();
    }
    const KorvanMainFrame::RenderTimes& times = frame->renderTimes();
    const double pictures = times.frames > 0 ? static_cast<double>(times.frames) : 1.0;
    const SimulationThread::ProcessorUse stepping = frame->simulationThread().processorUse();
    std::printf("%llu steps in %.3f s, %.0f steps/s, seed %u; stepping thread %.3f s of processor "
                "time, waited %ld times, preempted %ld times; %ld pictures, each %.3f ms waiting for the "
                "lock, %.3f ms holding it, "
                "%.3f ms in all, %.3f ms of processor time; process %.3f s of processor time\n",
                static_cast<unsigned long long>(steps), seconds, static_cast<double>(steps) / seconds,
                session.seed(), stepping.seconds, stepping.waits, stepping.preemptions, times.frames,
                1000.0 * times.lockWaitSeconds / pictures, 1000.0 * times.lockedSeconds / pictures,
                1000.0 * times.totalSeconds / pictures,
                1000.0 * times.processorSeconds / pictures, processCpuSeconds() - benchmarkProcessorStart);
    std::fflush(stdout);
    frame->Close();
}

void DemoApp::showSceneError(const std::string& message) {
    wxMessageBox(wxString::FromUTF8(message), "Scene not opened", wxOK | wxICON_ERROR, frame);
}

void DemoApp::openScene(const std::string& path) {
    // The file is read and checked before anything changes: a refused file
    // leaves the world, and a recording of it, running as they were. Only a
    // scene that will be shown ends the recording (saved first); the session
    // then reads the file again, and should it have turned bad meanwhile, the
    // world still runs on, unrecorded.
    try {
        Scene::fromFile(path);
    } catch (const InputError& e) {
        frame->showMessage("Scene not opened");
        showSceneError(e.what());
        return;
    }
    frame->betweenSteps([this, path] { showScene(path); }, wxString::FromUTF8(fileName(path) + " opens after the step under way"));
}

void DemoApp::showScene(const std::string& path) {
    finishRecordingLater();
    try {
        session.open(path);
    } catch (const InputError& e) {
        frame->showMessage("Scene not opened");
        // A dialog once the steps run again.
        const std::string reason = e.what();
        frame->CallAfter([this, reason] { showSceneError(reason); });
        return;
    }
    runSessionWorld(modeForScene());
    history->AddFileToHistory(wxString::FromUTF8(std::filesystem::absolute(path).string()));
    std::string message = "Opened " + fileName(path);
    if (!session.scene().mouseEvents.empty()) message += ", replaying its mouse events";
    frame->showMessage(wxString::FromUTF8(message));
}

void DemoApp::onOpenScene(wxCommandEvent&) {
    // The dialog starts in the folder of the current scene; with the demo scene the path is empty
    // and the toolkit chooses the folder.
    const std::string current = session.path();
    const wxString folder =
        current.empty() ? wxString() : wxString::FromUTF8(std::filesystem::path(current).parent_path().string());
    wxFileDialog dialog(frame, "Open Scene", folder, wxEmptyString,
                        "Scene files (*.json)|*.json|All files|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) openScene(dialog.GetPath().utf8_string());
}

void DemoApp::onRecentScene(wxCommandEvent& event) {
    // Menu identifiers run on from wxID_FILE1, so the third entry, wxID_FILE1 + 2, is index 2 in
    // the list.
    const wxString path = history->GetHistoryFile(static_cast<size_t>(event.GetId() - wxID_FILE1));
    if (!path.empty()) openScene(path.utf8_string());
}

void DemoApp::onRestart(wxCommandEvent&) {
    frame->betweenSteps([this] { restart(); }, "Restart waits for the step under way");
}

void DemoApp::restart() {
    SessionLog::Mode mode;
    {
        std::lock_guard<SimulationLock> guard(frame->simulationLock());
        mode = log.mode();
    }
    // A recording starts over with the scene; otherwise a scene with mouse
    // events is replayed again from its start.
    const bool recording = mode == SessionLog::Mode::recording;
    runSessionWorld(recording ? mode : modeForScene());
    frame->showMessage(wxString::FromUTF8((recording ? "Recording again from the start of " : "Restarted ") +
                                          fileName(session.path())));
}
