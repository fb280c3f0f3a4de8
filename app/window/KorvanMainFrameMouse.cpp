// Mouse routing: the person's presses, drags and releases, in world units, to
// the simulation or to the step hooks.
#include "app/window/KorvanMainFrame.h"

#include <algorithm>

#include "app/window/DCPainter.h"
#include "world/Simulation.h"

bool KorvanMainFrame::toWorld(const wxMouseEvent& event, float& x, float& y) const {
    if (!painter) return false;
    x = painter->worldX(event.GetX());
    y = painter->worldY(event.GetY());
    return true;
}

void KorvanMainFrame::forwardMouse(const wxMouseEvent& event,
                                   void (Simulation::*operation)(float, float), MouseAction action) {
    float x, y;
    if (!toWorld(event, x, y)) return;
    const PendingMouse call{operation, action, x, y};
    // During a long step the window does not wait: the event waits in line,
    // in order, and goes to the world between two steps; of a run of motions
    // only the last is kept, since each says where the pointer is.
    if (pendingMouse.empty()) {
        std::unique_lock<SimulationLock> guard(lock, std::defer_lock);
        if (lockWithPatience(guard)) {
            applyMouse(call);
            return;
        }
    }
    if (!pendingMouse.empty() && action == MouseAction::move && pendingMouse.back().action == MouseAction::move)
        pendingMouse.back() = call;
    else
        pendingMouse.push_back(call);
    if (!mouseTimer.IsRunning()) mouseTimer.Start(mouseRetryMs);
}

void KorvanMainFrame::applyMouse(const PendingMouse& call) {
    if (thread.hooks)
        thread.hooks->personMouse(call.action, call.x, call.y);
    else
        (simulation->*call.operation)(call.x, call.y);
    // A held body's pull is drawn (the mouse spring) before any step moves it.
    thread.pictureChanged();
}

void KorvanMainFrame::onMouseTimer(wxTimerEvent&) {
    std::unique_lock<SimulationLock> guard(lock, std::defer_lock);
    if (pendingMouse.empty() || !lockWithPatience(guard)) return;
    for (const PendingMouse& call : pendingMouse) applyMouse(call);
    pendingMouse.clear();
    mouseTimer.Stop();
}

bool KorvanMainFrame::insidePicture(const wxMouseEvent& event) const {
    return event.GetX() >= 0 && event.GetX() <= pictureWidth && event.GetY() >= 0 &&
           event.GetY() <= pictureHeight;
}

void KorvanMainFrame::onMouseMotion(wxMouseEvent& event) {
    // While a button is held the window system keeps reporting the pointer
    // wherever it goes, however far beyond the window. A held body pulled
    // towards such a point can be dragged through a wall in one step, so only
    // motion over the picture is passed on; the body waits at the last point
    // inside until the pointer comes back or the button is released.
    panWithMiddleButton(event);
    if (event.LeftIsDown() && insidePicture(event)) forwardMouse(event, &Simulation::mouseMoved, MouseAction::move);
}

void KorvanMainFrame::onLeftDown(wxMouseEvent& event) {
    forwardMouse(event, &Simulation::leftButtonDown, MouseAction::leftDown);
}

void KorvanMainFrame::onLeftUp(wxMouseEvent& event) {
    forwardRelease(event, &Simulation::leftButtonUp, MouseAction::leftUp);
}

void KorvanMainFrame::onRightDown(wxMouseEvent& event) {
    forwardMouse(event, &Simulation::rightButtonDown, MouseAction::rightDown);
}

void KorvanMainFrame::onRightUp(wxMouseEvent& event) {
    forwardRelease(event, &Simulation::rightButtonUp, MouseAction::rightUp);
}

void KorvanMainFrame::forwardRelease(const wxMouseEvent& event,
                                     void (Simulation::*operation)(float, float), MouseAction action) {
    // The window system also reports the release of a press made here when the
    // pointer is far outside the window. It still lets go: a body that stays
    // held after the person let go of the button is worse than any position.
    // Within the window the position goes on as it is; beyond it, at the
    // nearest point of the picture, like the motion before it.
    const wxSize client = GetClientSize();
    if (event.GetX() >= 0 && event.GetX() < client.x && event.GetY() >= 0 &&
        event.GetY() < client.y) {
        forwardMouse(event, operation, action);
        return;
    }
    wxMouseEvent atEdge(event);
    atEdge.m_x = std::clamp(event.GetX(), 0, pictureWidth);
    atEdge.m_y = std::clamp(event.GetY(), 0, pictureHeight);
    forwardMouse(atEdge, operation, action);
}
