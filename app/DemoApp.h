#pragma once

#include "app/KorvanApp.h"

// The program's application: builds the demo world before any window exists,
// opens the main window on it and deletes the world at exit, after the window
// and its simulation thread are gone.
class DemoApp : public KorvanApp {
public:
    DemoApp();
    ~DemoApp() override;

    // GUI thread: opens the main window and starts the simulation. The base
    // class's command-line processing is deliberately not run.
    bool OnInit() override;
};
