// The movable view and the debug views: the "View" menu, zooming with the
// wheel, panning with the middle button, fitting the arena to the window.
#include "app/window/KorvanMainFrame.h"

#include <algorithm>
#include <cmath>

#include <wx/menu.h>

#include "app/window/DCPainter.h"

wxMenu* KorvanMainFrame::createViewMenu() {
    static const char* const debugLabels[] = {
        "&Contacts and Normals\t1", "Contact F&orces\t2", "Body &Extents\t3",
        "&Spring Stretch\t4",       "&Mouse Spring\t5",
    };
    auto* viewMenu = new wxMenu;
    for (int i = 0; i < 5; ++i) viewMenu->AppendCheckItem(idViewContacts + i, debugLabels[i]);
    viewMenu->AppendCheckItem(idViewSensors, "&Touch Sensors\t6");
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(idFitToWindow, "&Fit to Window\tW");
    viewMenu->Append(idActualSize, "&Actual Size\t0");
    return viewMenu;
}

void KorvanMainFrame::onDebugView(wxCommandEvent& event) {
    // The debug views are read only where the GUI thread draws, so no lock
    // is needed here, and the item answers at once even during a long step.
    const bool on = event.IsChecked();
    switch (event.GetId()) {
        case idViewContacts: shownDebugViews.contacts = on; break;
        case idViewForces: shownDebugViews.forces = on; break;
        case idViewBoxes: shownDebugViews.boxes = on; break;
        case idViewSprings: shownDebugViews.springs = on; break;
        case idViewMouse: shownDebugViews.mouse = on; break;
        case idViewSensors: shownDebugViews.sensors = on; break;
        default: break;
    }
    viewChanged();
}

void KorvanMainFrame::onFitToWindow(wxCommandEvent& event) {
    fitToWindow = event.IsChecked();
    if (fitToWindow) fitArena();
    viewChanged();
}

void KorvanMainFrame::onActualSize(wxCommandEvent&) {
    view.reset();
    fitToWindow = false;
    GetMenuBar()->Check(idFitToWindow, false);
    viewChanged();
}

void KorvanMainFrame::fitArena() {
    const wxSize client = GetClientSize();
    view.fit(0.0, 0.0, double(canvasWidth) / pixelsPerUnit, double(canvasHeight) / pixelsPerUnit,
             client.x, client.y);
}

void KorvanMainFrame::onMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) return;
    const double notches = double(event.GetWheelRotation()) / event.GetWheelDelta();
    // Zooming takes the view out of the fitted state, as a pan does.
    fitToWindow = false;
    GetMenuBar()->Check(idFitToWindow, false);
    view.zoomAbout(event.GetX(), event.GetY(), std::pow(zoomStep, notches));
    viewChanged();
}

void KorvanMainFrame::onMiddleDown(wxMouseEvent& event) {
    panning = true;
    panFrom = event.GetPosition();
}

void KorvanMainFrame::onMiddleUp(wxMouseEvent&) { panning = false; }

void KorvanMainFrame::panWithMiddleButton(const wxMouseEvent& event) {
    if (!panning) return;
    // A release the window never saw (another window took the pointer) ends the pan.
    if (!event.MiddleIsDown()) {
        panning = false;
        return;
    }
    const wxPoint at = event.GetPosition();
    if (at == panFrom) return;
    fitToWindow = false;
    GetMenuBar()->Check(idFitToWindow, false);
    view.panBy(at.x - panFrom.x, at.y - panFrom.y);
    panFrom = at;
    viewChanged();
}

void KorvanMainFrame::onSize(wxSizeEvent& event) {
    event.Skip();  // the frame still lays out its bars
    if (!GetMenuBar()) return;  // still being built
    if (fitToWindow) fitArena();
    if (fitToWindow || !view.isStart()) viewChanged();
}

void KorvanMainFrame::updatePictureSize() {
    int width = canvasWidth;
    int height = canvasHeight;
    if (fitToWindow || !view.isStart()) {
        const wxSize client = GetClientSize();
        width = std::max(client.x, 1);
        height = std::max(client.y, 1);
    }
    if (width == pictureWidth && height == pictureHeight) return;
    backBufferDC.SelectObject(wxNullBitmap);
    backBuffer.Create(width, height, -1);
    backBufferDC.SelectObject(backBuffer);
    backBufferDC.SetBackground(*wxWHITE_BRUSH);
    backBufferDC.Clear();
    pictureWidth = width;
    pictureHeight = height;
    // What lay outside a smaller picture goes back to the window's white.
    Refresh();
}

void KorvanMainFrame::viewChanged() {
    // The back buffer and the painter belong to the GUI thread (the stepping
    // thread never draws), so the view changes without the simulation lock;
    // the new picture takes it, with patience (renderNow). A view changed
    // during a long step shows with the picture after it.
    updatePictureSize();
    if (painter) view.applyTo(*painter);
    thread.pictureChanged();
    if (painter) renderNow();
}
