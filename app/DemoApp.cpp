#include "app/DemoApp.h"

#include <filesystem>
#include <system_error>

#include <wx/intl.h>

#include "app/KorvanMainFrame.h"
#include "world/DemoWorld.h"

DemoApp::DemoApp() { simulation = new DemoWorld(); }

DemoApp::~DemoApp() {
    delete simulation;
    simulation = nullptr;
}

bool DemoApp::OnInit() {
    auto* frame = new KorvanMainFrame(_("Tok World"), simulation, 600, 400, 100);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) frame->keepClipboardAtClose(program.string());
    frame->Show(true);
    SetTopWindow(frame);
    frame->startSimulation();
    return true;
}
