#pragma once

#include <wx/app.h>

class Simulation;

// The application base: holds the simulation that the program shows. It
// neither creates nor deletes it; a derived application does both.
class KorvanApp : public wxApp {
public:
    Simulation* simulation = nullptr;  // owned by the derived application

    KorvanApp() = default;
    ~KorvanApp() override;
};
