#pragma once

#include "scene/Scene.h"

// What runs around every step of the world shown and receives the person's
// mouse: the application's recording, replay and trace. Every call comes under
// the frame's simulation lock, from whichever thread steps or forwards the mouse.
class StepHooks {
public:
    virtual ~StepHooks() = default;
    // Just before and just after each step, wherever the step comes from (the
    // thread's schedule or the "Step" command).
    virtual void beforeStep() = 0;
    virtual void afterStep() = 0;
    // A mouse event from the person, to be applied to the world or not.
    virtual void personMouse(MouseAction action, float x, float y) = 0;
};

