/*
 * Supplies the default step length, caption and mouse state that derived simulations inherit or
 * override.
 */
#include "world/Simulation.h"

#include <cstdio>

#include "draw/Painter.h"

double Simulation::timeStep() { return 0.02; }

void Simulation::draw(Painter& painter) {
    char caption[32];
    // The longest text, "Step: 4294967295", takes 17 bytes with its terminator, so it fits.
    std::snprintf(caption, sizeof caption, "Step: %u", static_cast<unsigned>(stepCount));
    painter.showTextInField(caption, 0);
}

void Simulation::mouseMoved(float x, float y) {
    mouseX = x;
    mouseY = y;
}

void Simulation::leftButtonDown(float x, float y) {
    // A virtual call, so an override of mouseMoved also sees the press position.
    mouseMoved(x, y);
    leftPressed = true;
}

void Simulation::rightButtonDown(float x, float y) {
    mouseMoved(x, y);
    rightPressed = true;
}

void Simulation::leftButtonUp(float x, float y) {
    mouseMoved(x, y);
    leftPressed = false;
}

void Simulation::rightButtonUp(float x, float y) {
    mouseMoved(x, y);
    rightPressed = false;
}
