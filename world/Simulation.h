#pragma once

#include <cstdint>

class Painter;

// The root the application shell talks to: the length of a step, the step
// itself, drawing, and the mouse. Not thread-safe: callers keep step, draw and
// the mouse operations from overlapping.
class Simulation {
public:
    float mouseX = 0.0f;  // last mouse x in world units
    float mouseY = 0.0f;  // last mouse y in world units
    bool rightPressed = false;
    bool leftPressed = false;
    std::uint32_t stepCount = 0;  // steps since construction; wraps at 2^32

    Simulation() = default;
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
    virtual ~Simulation() = default;

    // Seconds of simulated time per step.
    virtual double timeStep();
    virtual void step() = 0;
    // Shows "Step: N" in the painter's text field 0.
    virtual void draw(Painter& painter);
    virtual void mouseMoved(float x, float y);
    virtual void leftButtonDown(float x, float y);
    virtual void rightButtonDown(float x, float y);
    virtual void leftButtonUp(float x, float y);
    virtual void rightButtonUp(float x, float y);
};
