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

#include "app/KorvanMainFrame.h"
#include "headless/InputError.h"
#include "world/World.h"

namespace {

DemoApp::StartOptions startOptions;

// User and system CPU seconds of the whole process, every thread included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The recent scenes are kept in the user's configuration folder, as the XDG
// base directories name it: $XDG_CONFIG_HOME/tokworld/tokworld.conf, by default
// under ~/.config.
wxString configPath() {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty()) base = wxGetHomeDir() + "/.config";
    return base + "/tokworld/tokworld.conf";
}

wxFileConfig makeConfig() {
    return wxFileConfig("tokworld", wxEmptyString, configPath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

std::string fileName(const std::string& path) {
    return path.empty() ? "the demo scene" : std::filesystem::path(path).filename().string();
}

}  // namespace

void DemoApp::setStartOptions(StartOptions options) { startOptions = std::move(options); }

DemoApp::DemoApp() : session(startOptions.seed != 0 ? startOptions.seed : SceneSession::clockSeed()) {
    if (!startOptions.scenePath.empty()) {
        try {
            session.open(startOptions.scenePath);
        } catch (const InputError& e) {
            startError = e.what();
        }
    }
    simulation = session.build().release();
}

DemoApp::~DemoApp() {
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

    frame->Show(true);
    SetTopWindow(frame);
    frame->showSeed(session.seed());
    if (!session.path().empty()) {
        history->AddFileToHistory(wxString::FromUTF8(std::filesystem::absolute(session.path()).string()));
        frame->showMessage(wxString::FromUTF8("Opened " + fileName(session.path())));
    }
    frame->startSimulation();
    if (startOptions.readout) frame->showReadout(true);
    if (startOptions.figures) frame->openFigures();
    if (startOptions.maximumSpeedSeconds > 0.0) {
        frame->chooseSpeed(idMaximumSpeed);
        timedRunFirstStep = frame->simulationThread().meter.read().steps;
        timedRunStart = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        timedRunCpuStart = processCpuSeconds();
        timedRun = std::make_unique<wxTimer>();
        timedRun->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { endTimedRun(); });
        timedRun->StartOnce(static_cast<int>(startOptions.maximumSpeedSeconds * 1000.0));
    }
    if (!startError.empty()) {
        std::cerr << startError << '\n';
        // Once the window is up, so that the dialog has it as parent.
        CallAfter([this] { showSceneError(startError); });
    }
    return true;
}

int DemoApp::OnExit() {
    if (history) {
        // A list that cannot be saved is not worth a message at exit.
        wxLogNull quiet;
        wxFileName::Mkdir(wxFileName(configPath()).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileConfig config = makeConfig();
        history->Save(config);
        config.Flush();
    }
    return KorvanApp::OnExit();
}

void DemoApp::runSessionWorld() {
    Simulation* previous = frame->replaceSimulation([this] { return session.build().release(); });
    simulation = frame->getSimulation();
    delete previous;
    frame->showSeed(session.seed());
}

void DemoApp::showSceneError(const std::string& message) {
    wxMessageBox(wxString::FromUTF8(message), "Scene not opened", wxOK | wxICON_ERROR, frame);
}

void DemoApp::openScene(const std::string& path) {
    try {
        session.open(path);
    } catch (const InputError& e) {
        frame->showMessage("Scene not opened");
        showSceneError(e.what());
        return;
    }
    runSessionWorld();
    history->AddFileToHistory(wxString::FromUTF8(std::filesystem::absolute(path).string()));
    std::string message = "Opened " + fileName(path);
    // Scripted mouse input is for headless runs; the window takes the person's.
    if (!session.scene().mouseEvents.empty()) message += " (its scripted mouse events are not replayed)";
    frame->showMessage(wxString::FromUTF8(message));
}

void DemoApp::onOpenScene(wxCommandEvent&) {
    const std::string current = session.path();
    const wxString folder =
        current.empty() ? wxString() : wxString::FromUTF8(std::filesystem::path(current).parent_path().string());
    wxFileDialog dialog(frame, "Open Scene", folder, wxEmptyString,
                        "Scene files (*.json)|*.json|All files|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) openScene(dialog.GetPath().utf8_string());
}

void DemoApp::onRecentScene(wxCommandEvent& event) {
    const wxString path = history->GetHistoryFile(static_cast<size_t>(event.GetId() - wxID_FILE1));
    if (!path.empty()) openScene(path.utf8_string());
}

void DemoApp::endTimedRun() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() - timedRunStart;
    const std::uint64_t steps = frame->simulationThread().meter.read().steps - timedRunFirstStep;
    // The CPU time tells the cost apart from the machine's load, which the
    // steps per second depend on as much.
    std::printf("steps %llu seconds %.3f steps/s %.1f cpu-seconds %.3f\n", static_cast<unsigned long long>(steps),
                seconds, static_cast<double>(steps) / seconds, processCpuSeconds() - timedRunCpuStart);
    std::fflush(stdout);
    frame->Close();
}

void DemoApp::onRestart(wxCommandEvent&) {
    runSessionWorld();
    frame->showMessage(wxString::FromUTF8("Restarted " + fileName(session.path())));
}
