#include "app/DemoApp.h"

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
    frame->Show(true);
    SetTopWindow(frame);
    frame->startSimulation();
    return true;
}
