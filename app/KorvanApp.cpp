/*
 * Holds the application base's out-of-line destructor.
 */
#include "app/KorvanApp.h"

// Runs after the derived destructor, so simulation may already be deleted.
KorvanApp::~KorvanApp() = default;
