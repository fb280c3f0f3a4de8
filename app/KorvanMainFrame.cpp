#include "app/KorvanMainFrame.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/AppIcon.h"
#include "app/ClipboardKeeper.h"
#include "app/ClipboardPicture.h"
#include "app/FiguresFrame.h"
#include "app/PictureCapture.h"
#include "draw/DCPainter.h"
#include "world/Simulation.h"
#include "world/World.h"
#include "world/StepStatistics.h"

wxIMPLEMENT_CLASS(KorvanMainFrame, wxFrame);

wxBEGIN_EVENT_TABLE(KorvanMainFrame, wxFrame)
    EVT_MOTION(KorvanMainFrame::onMouseMotion)
    EVT_LEFT_DOWN(KorvanMainFrame::onLeftDown)
    // A quick second press arrives as a double click; it is a press all the same.
    EVT_LEFT_DCLICK(KorvanMainFrame::onLeftDown)
    EVT_LEFT_UP(KorvanMainFrame::onLeftUp)
    EVT_RIGHT_DOWN(KorvanMainFrame::onRightDown)
    EVT_RIGHT_DCLICK(KorvanMainFrame::onRightDown)
    EVT_RIGHT_UP(KorvanMainFrame::onRightUp)
    EVT_CLOSE(KorvanMainFrame::onClose)
    EVT_MENU_RANGE(idStepByStep, idMaximumSpeed, KorvanMainFrame::onSpeed)
    EVT_MENU_RANGE(idFrames30, idFrames90, KorvanMainFrame::onDisplayRate)
    EVT_MENU(idStep, KorvanMainFrame::onStep)
    EVT_MENU(idCapture, KorvanMainFrame::onCapture)
    EVT_MENU(idRunOrStepByStep, KorvanMainFrame::onRunOrStepByStep)
    EVT_MENU_RANGE(idFaster, idSlower, KorvanMainFrame::onFasterOrSlower)
    EVT_MENU(idQuit, KorvanMainFrame::onQuit)
    EVT_CHAR_HOOK(KorvanMainFrame::onCharHook)
    EVT_PAINT(KorvanMainFrame::onPaint)
    EVT_MENU_RANGE(idViewContacts, idViewMouse, KorvanMainFrame::onDebugView)
    EVT_MENU(idFitToWindow, KorvanMainFrame::onFitToWindow)
    EVT_MENU(idActualSize, KorvanMainFrame::onActualSize)
    EVT_MOUSEWHEEL(KorvanMainFrame::onMouseWheel)
    EVT_MIDDLE_DOWN(KorvanMainFrame::onMiddleDown)
    EVT_MIDDLE_DCLICK(KorvanMainFrame::onMiddleDown)
    EVT_MIDDLE_UP(KorvanMainFrame::onMiddleUp)
    EVT_SIZE(KorvanMainFrame::onSize)
    EVT_MENU(idReadout, KorvanMainFrame::onReadout)
    EVT_MENU(idFigures, KorvanMainFrame::onFigures)
wxEND_EVENT_TABLE()

wxString menuItemLabel(const char* label) {
    wxString text = wxString::FromUTF8(label);
#ifdef __WXGTK__
    text.Replace("\t", "  ");
#endif
    return text;
}

KorvanMainFrame::KorvanMainFrame(const wxString& title, Simulation* simulation, int width,
                                 int height, int pixelsPerUnit)
    : simulation(simulation),
      thread(this),
      canvasWidth(width),
      canvasHeight(height),
      pixelsPerUnit(pixelsPerUnit),
      clientDCDraws(wxGetDisplayInfo().type != wxDisplayWayland),
      view(0.0, height, pixelsPerUnit),
      pictureWidth(width),
      pictureHeight(height) {
    Create(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
           "frame");
    thread.simulation = simulation;
    SetIcon(makeAppIcon());
    SetBackgroundColour(*wxWHITE);

    backBuffer.Create(canvasWidth, canvasHeight, -1);
    backBufferDC.SelectObject(backBuffer);
    backBufferDC.SetBackground(*wxWHITE_BRUSH);
    backBufferDC.Clear();

    // The middle field carries messages with file names, which may be long:
    // it takes the room left, and cuts the middle so both ends stay readable.
    CreateStatusBar(3, (wxSTB_DEFAULT_STYLE & ~wxSTB_ELLIPSIZE_END) | wxSTB_ELLIPSIZE_MIDDLE);
    const int statusWidths[] = {200, -1, 160};  // room for "Seed: " and ten digits
    SetStatusWidths(3, statusWidths);
    wxToolBar* toolBar = CreateToolBar(wxTB_NOICONS | wxTB_TEXT, wxID_ANY, "toolbar");
    toolBar->AddTool(idStep, "Step", wxNullBitmap, wxNullBitmap, wxITEM_NORMAL, "", "", nullptr);
    toolBar->AddTool(idCapture, "Capture", wxNullBitmap, wxNullBitmap, wxITEM_NORMAL, "", "",
                     nullptr);
    toolBar->Realize();
    createMenus();
    SetCanFocus(true);
    // The toolkit adds the heights of the tool bar and the status bar: the
    // area between them is the picture plus a strip of 5 pixels.
    SetClientSize(canvasWidth, canvasHeight + 5);
    thread.Create();
    figuresTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &KorvanMainFrame::onFiguresTimer, this, figuresTimer.GetId());
}

KorvanMainFrame::~KorvanMainFrame() {
    figuresTimer.Stop();
    thread.requestStop();
    // A thread that never ran still waits to be started; started with the stop
    // request in place it ends at once, and every path below is a plain join.
    if (!threadStarted) thread.Run();
    // Delete raises the toolkit's stop flag and joins a running thread, but
    // leaves a thread that has already ended unjoined; Wait joins it then.
    thread.Delete(nullptr, wxTHREAD_WAIT_BLOCK);
    thread.Wait(wxTHREAD_WAIT_BLOCK);
    delete painter;
    painter = nullptr;
    backBufferDC.SelectObject(wxNullBitmap);
}

void KorvanMainFrame::createMenus() {
    // Mnemonics sit before the tab, so that on ports that keep the tab the
    // underlined letter stays in the label column.
    static const char* const speedLabels[] = {
        "&Step by step",      "&/10 \tslow time",    "x&1 \treal time",      "x&3 \ttime factor",
        "x1&0 \ttime factor", "x30 \ttime factor",   "x100 \ttime factor",   "&Maximum speed",
    };
    static const char* const displayLabels[] = {"&30 Frames Per Second", "&60 FPS", "&90 FPS"};

    // Single keys, since the window has no text to type into: the workbench
    // is driven with one hand on the keyboard and one on the mouse. Capture
    // takes "C" rather than Ctrl+C, which would promise a plain copy.
    auto* fileMenu = new wxMenu;
    fileMenu->Append(idOpenScene, wxString::FromUTF8("&Open Scene…\tCtrl+O"));
    recentMenu = new wxMenu;
    fileMenu->AppendSubMenu(recentMenu, "Open Rec&ent");
    fileMenu->Append(idRestart, "&Restart\tR");
    appendRecordItems(fileMenu);
    fileMenu->AppendSeparator();
    fileMenu->Append(idCapture, "&Capture\tC");
    fileMenu->AppendSeparator();
    fileMenu->Append(idQuit, "&Quit\tCtrl+Q");

    auto* simulationMenu = new wxMenu;
    simulationMenu->Append(idRunOrStepByStep, "&Run or Step by Step\tSpace");
    // GTK takes no arrow key without a modifier as a menu shortcut, so the
    // right arrow is caught by onCharHook and the menu shows ".".
    simulationMenu->Append(idStep, "S&tep\t.");
    wxMenuItem* faster = simulationMenu->Append(idFaster, "&Faster\t+");
    faster->AddExtraAccel(wxAcceleratorEntry(wxACCEL_NORMAL, '=', idFaster));
    faster->AddExtraAccel(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_NUMPAD_ADD, idFaster));
    wxMenuItem* slower = simulationMenu->Append(idSlower, "S&lower\t-");
    slower->AddExtraAccel(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT, idSlower));
    simulationMenu->AppendSeparator();
    simulationMenu->AppendCheckItem(idReadout, "Performance Rea&d-out\tP");
    simulationMenu->Append(idFigures, wxString::FromUTF8("F&igures…\tF"));

    auto* speedMenu = new wxMenu;
    for (int i = 0; i < 8; ++i)
        speedMenu->AppendRadioItem(idStepByStep + i, menuItemLabel(speedLabels[i]), "");
    speedMenu->Check(idRealTime, true);

    auto* displayMenu = new wxMenu;
    for (int i = 0; i < 3; ++i)
        displayMenu->AppendRadioItem(idFrames30 + i, menuItemLabel(displayLabels[i]), "");
    displayMenu->Check(idFrames30, true);

    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(simulationMenu, "S&imulation");
    menuBar->Append(speedMenu, "&Speed");
    menuBar->Append(displayMenu, "&Display");
    menuBar->Append(createViewMenu(), "&View");
    SetMenuBar(menuBar);
}

void KorvanMainFrame::appendRecordItems(wxMenu* fileMenu) {
    fileMenu->AppendSeparator();
    fileMenu->Append(idStartRecording, "Start Recor&ding\tCtrl+R");
    fileMenu->Append(idStopRecording, wxString::FromUTF8("Stop Recordin&g…\tCtrl+Shift+R"));
    fileMenu->Append(idStopReplay, "Stop Re&play");
    fileMenu->Enable(idStopRecording, false);
    fileMenu->Enable(idStopReplay, false);
}

void KorvanMainFrame::setStepHooks(StepHooks* hooks) {
    GuiLock guard(*this);
    thread.hooks = hooks;
}

KorvanMainFrame::GuiLock::GuiLock(KorvanMainFrame& frame) : frame(frame) {
    ++frame.thread.guiWaitingForLock;
    frame.lock.lock();
    --frame.thread.guiWaitingForLock;
}

KorvanMainFrame::GuiLock::~GuiLock() { frame.lock.unlock(); }

void KorvanMainFrame::startSimulation() {
    {
        std::lock_guard<std::mutex> guard(lock);
        painter = new DCPainter(0, canvasHeight, static_cast<float>(pixelsPerUnit), GetStatusBar());
        painter->setDC(&backBufferDC);
        // A view changed before the start (a fit at the first size event) holds.
        if (!view.isStart()) view.applyTo(*painter);
    }
    // The keys that are no menu shortcut (the right arrow) reach the window
    // only while it has the keyboard focus; it has no child to take it.
    SetFocus();
    threadStarted = true;
    thread.Run();
}

void KorvanMainFrame::drawSimulation(wxDC& dc) {
    dc.Clear();
    if (!painter) return;
    painter->setDC(&dc);
    drawWorld(*painter);
}

void KorvanMainFrame::drawWorld(Painter& target) {
    simulation->draw(target);
    // Only a physics world has contacts, boxes and springs to show.
    if (shownDebugViews.any())
        if (const auto* world = dynamic_cast<const World*>(simulation))
            drawDebugViews(*world, target, shownDebugViews);
}

Simulation* KorvanMainFrame::replaceSimulation(const std::function<Simulation*()>& make) {
    GuiLock guard(*this);
    Simulation* previous = simulation;
    simulation = make();
    thread.simulation = simulation;
    return previous;
}

void KorvanMainFrame::showMessage(const wxString& text) {
    lastMessage = text;
    lastMessageTime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    SetStatusText(text, messageField);
}

void KorvanMainFrame::showSeed(unsigned int seed) {
    SetStatusText(wxString::Format("Seed: %u", seed), seedField);
}

void KorvanMainFrame::restorePainterTarget() {
    if (painter) painter->setDC(&backBufferDC);
}

void KorvanMainFrame::render() {
    const std::uint64_t ticket = thread.nextRenderTicket();
    CallAfter([this, ticket] {
        renderNow();
        thread.renderDone(ticket);
        paintStaleFigures();
    });
}

namespace {

double threadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

void KorvanMainFrame::renderNow() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double processorStart = threadProcessorSeconds();
    Clock::time_point locked;
    Clock::time_point unlocked;
    {
        GuiLock guard(*this);
        locked = Clock::now();
        if (painter) {
            picture.restart(*painter);
            drawWorld(picture);
        }
        unlocked = Clock::now();
    }
    backBufferDC.Clear();
    if (painter) {
        painter->setDC(&backBufferDC);
        picture.replay(*painter);
    }
    if (clientDCDraws) {
        wxClientDC dc(this);
        copyBackBuffer(dc);
    } else {
        Refresh(false);
    }
    ++rendered.frames;
    rendered.lockWaitSeconds += std::chrono::duration<double>(locked - start).count();
    rendered.lockedSeconds += std::chrono::duration<double>(unlocked - locked).count();
    rendered.totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    rendered.processorSeconds += threadProcessorSeconds() - processorStart;
}

void KorvanMainFrame::copyBackBuffer(wxDC& dc) {
    // On GTK the client area begins below the tool bar, so the picture sits at
    // its top-left corner, where the start view's mapping puts world (0, 4).
    dc.Blit(0, 0, pictureWidth, pictureHeight, &backBufferDC, 0, 0, wxCOPY, false);
}

void KorvanMainFrame::onPaint(wxPaintEvent&) {
    // The back buffer is written only on this thread, so no lock is needed to
    // read it; not taking one also keeps a paint inside a locked section (a
    // nested event loop) from deadlocking.
    wxPaintDC dc(this);
    copyBackBuffer(dc);
}

void KorvanMainFrame::applySpeed(int id) {
    switch (id) {
        case idStepByStep: thread.setStepByStep(); break;
        case idSlowTime: thread.setTimeFactor(0.1f); break;
        case idRealTime: thread.setTimeFactor(1.0f); break;
        case idTimeFactor3: thread.setTimeFactor(3.0f); break;
        case idTimeFactor10: thread.setTimeFactor(10.0f); break;
        case idTimeFactor30: thread.setTimeFactor(30.0f); break;
        case idTimeFactor100: thread.setTimeFactor(100.0f); break;
        case idMaximumSpeed: thread.setMaximumSpeed(); break;
        default: return;
    }
    speedItem = id;
    if (id != idStepByStep) runningItem = id;
}

void KorvanMainFrame::selectSpeed(int id) {
    // Checking a radio item from code sends no menu event, so the setting is
    // applied here.
    GetMenuBar()->Check(id, true);
    applySpeed(id);
}

void KorvanMainFrame::onSpeed(wxCommandEvent& event) { applySpeed(event.GetId()); }

void KorvanMainFrame::onRunOrStepByStep(wxCommandEvent&) {
    selectSpeed(speedItem == idStepByStep ? runningItem : idStepByStep);
}

void KorvanMainFrame::onFasterOrSlower(wxCommandEvent& event) {
    const int next = speedItem + (event.GetId() == idFaster ? 1 : -1);
    if (next >= idStepByStep && next <= idMaximumSpeed) selectSpeed(next);
}

void KorvanMainFrame::onQuit(wxCommandEvent&) { Close(); }

int KorvanMainFrame::commandForKey(int keyCode, int modifiers) const {
    // GTK takes no arrow key without a modifier as a menu shortcut.
    if (keyCode == WXK_RIGHT && modifiers == wxMOD_NONE) return idStep;
    const wxMenuBar* bar = GetMenuBar();
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            std::vector<wxAcceleratorEntry> keys(item->GetExtraAccels().begin(),
                                                 item->GetExtraAccels().end());
            if (accel) keys.push_back(*accel);
            for (const wxAcceleratorEntry& key : keys)
                if (key.GetKeyCode() == keyCode && key.GetFlags() == modifiers) return item->GetId();
        }
    }
    // "+" is Shift and "=" on most keyboards, and the event names the key.
    const bool punctuation = keyCode > ' ' && keyCode < 127 && std::ispunct(keyCode);
    if (modifiers == wxMOD_SHIFT && punctuation) return commandForKey(keyCode, wxMOD_NONE);
    return wxID_NONE;
}

void KorvanMainFrame::onCharHook(wxKeyEvent& event) {
    // With the keyboard focus on the window, the toolkit hands keys to it
    // before the menus' shortcuts, and its text input swallows the printable
    // ones; so the window looks up the menus' keys itself.
    const int id = commandForKey(event.GetKeyCode(), event.GetModifiers());
    if (id == wxID_NONE) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void KorvanMainFrame::onDisplayRate(wxCommandEvent& event) {
    switch (event.GetId()) {
        case idFrames30: thread.setFramesPerSecond(30); break;
        case idFrames60: thread.setFramesPerSecond(60); break;
        case idFrames90: thread.setFramesPerSecond(90); break;
        default: break;
    }
}

void KorvanMainFrame::onStep(wxCommandEvent&) { thread.stepSimulation(); }

void KorvanMainFrame::onCapture(wxCommandEvent&) {
    CaptureReport report = capturePicture(*this);
    showMessage(wxString::FromUTF8(report.message()));
    if (report.picture) offeredPicture = std::move(report.picture);
}

void KorvanMainFrame::keepClipboardPicture() {
    if (!offeredPicture || clipboardKeeperProgram.empty()) return;
#ifdef __WXGTK__
    // The toolkit forgets its offer when another program takes the clipboard;
    // what that program copied must not be replaced.
    if (!wxTheClipboard->GTKGetDataObject(wxTheClipboard->GTKGetClipboardAtom())) return;
    if (wxGetDisplayInfo().type == wxDisplayX11) {
        clipboardKeeper::handOver(offeredPicture->formats(), clipboardKeeperProgram);
        return;
    }
#endif
    // Elsewhere the desktop's clipboard manager, if any, takes a copy.
    wxTheClipboard->Flush();
}

void KorvanMainFrame::onClose(wxCloseEvent&) {
    figuresTimer.Stop();
    thread.requestStop();
    keepClipboardPicture();
    Destroy();
}

bool KorvanMainFrame::toWorld(const wxMouseEvent& event, float& x, float& y) const {
    if (!painter) return false;
    x = painter->worldX(event.GetX());
    y = painter->worldY(event.GetY());
    return true;
}

void KorvanMainFrame::forwardMouse(const wxMouseEvent& event,
                                   void (Simulation::*operation)(float, float), MouseAction action) {
    float x, y;
    GuiLock guard(*this);
    if (!toWorld(event, x, y)) return;
    if (thread.hooks)
        thread.hooks->personMouse(action, x, y);
    else
        (simulation->*operation)(x, y);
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

// --- the movable view and the debug views ----------------------------------

wxMenu* KorvanMainFrame::createViewMenu() {
    static const char* const debugLabels[] = {
        "&Contacts and Normals\t1", "Contact F&orces\t2", "Body &Extents\t3",
        "&Spring Stretch\t4",       "&Mouse Spring\t5",
    };
    auto* viewMenu = new wxMenu;
    for (int i = 0; i < 5; ++i) viewMenu->AppendCheckItem(idViewContacts + i, debugLabels[i]);
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(idFitToWindow, "&Fit to Window\tW");
    viewMenu->Append(idActualSize, "&Actual Size\t0");
    return viewMenu;
}

void KorvanMainFrame::onDebugView(wxCommandEvent& event) {
    {
        std::lock_guard<std::mutex> guard(lock);
        const bool on = event.IsChecked();
        switch (event.GetId()) {
            case idViewContacts: shownDebugViews.contacts = on; break;
            case idViewForces: shownDebugViews.forces = on; break;
            case idViewBoxes: shownDebugViews.boxes = on; break;
            case idViewSprings: shownDebugViews.springs = on; break;
            case idViewMouse: shownDebugViews.mouse = on; break;
            default: break;
        }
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
    {
        std::lock_guard<std::mutex> guard(lock);
        updatePictureSize();
        if (painter) view.applyTo(*painter);
    }
    if (painter) renderNow();
}

// --- the live figures ---------------------------------------------------------

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Four samples a second: a read-out that a person can follow, and 240 points
// a minute for the plots.
constexpr int figuresIntervalMs = 250;
constexpr int samplesPerFiguresPaint = 4;

}  // namespace

void KorvanMainFrame::showReadout(bool on) {
    readoutOn = on;
    GetMenuBar()->Check(idReadout, on);
    // A size smaller than the bar's own, so that the read-out's figures fit
    // between the step and the seed at the window's width.
    wxStatusBar* bar = GetStatusBar();
    if (!statusFont.IsOk()) statusFont = bar->GetFont();
    bar->SetFont(on ? statusFont.Smaller() : statusFont);
    bar->Refresh();
    if (on) {
        fitStatusFields();
    } else {
        const int widths[] = {200, -1, 160};
        SetStatusWidths(3, widths);
        fittedWidths[0] = fittedWidths[1] = 0;
        SetStatusText(lastMessage, messageField);
    }
    updateFiguresTimer();
    if (on) sampleFigures();
}

void KorvanMainFrame::fitStatusFields() {
    // The read-out needs most of the bar's width: the step and seed fields
    // shrink to their texts; the seed field also holds the size grip. At
    // thousands of steps per second and dozens of contacts the read-out may
    // still be a few letters too long; then its middle gives way, and the
    // bar's tooltip shows it whole.
    wxStatusBar* bar = GetStatusBar();
    const int padding = 14;
    const int grip = 18;
    const int stepWidth = bar->GetTextExtent(bar->GetStatusText(0)).x + padding;
    const int seedWidth = bar->GetTextExtent(bar->GetStatusText(seedField)).x + padding + grip;
    if (stepWidth == fittedWidths[0] && seedWidth == fittedWidths[1]) return;
    fittedWidths[0] = stepWidth;
    fittedWidths[1] = seedWidth;
    const int widths[] = {stepWidth, -1, seedWidth};
    SetStatusWidths(3, widths);
}

void KorvanMainFrame::paintStaleFigures() {
    // Right after a render the simulation thread is stepping and the next
    // render is a frame away: the time a paint may take without keeping that
    // thread waiting for the GUI thread, which a paint at any other moment can.
    if (!figuresStale || !figures) return;
    figuresStale = false;
    figuresPainted = true;
    samplesSincePaint = 0;
    figures->Refresh(false);
    figures->Update();
}

void KorvanMainFrame::openFigures() {
    if (!figures) {
        figures = new FiguresFrame(this, figuresHistory);
        figuresPainted = false;
        figures->Bind(wxEVT_CLOSE_WINDOW, &KorvanMainFrame::onFiguresClosed, this);
        updateFiguresTimer();
        sampleFigures();
    }
    figures->Show();
    figures->Raise();
}

void KorvanMainFrame::onReadout(wxCommandEvent&) {
    // Chosen in the menu, the item has already changed its check mark; the key
    // sends the same command without touching the item, and then it toggles.
    const bool checked = GetMenuBar()->IsChecked(idReadout);
    showReadout(checked != readoutOn ? checked : !readoutOn);
}

void KorvanMainFrame::onFigures(wxCommandEvent&) { openFigures(); }

void KorvanMainFrame::onFiguresClosed(wxCloseEvent& event) {
    figures = nullptr;
    updateFiguresTimer();
    event.Skip();  // the window destroys itself
}

void KorvanMainFrame::updateFiguresTimer() {
    const bool wanted = readoutOn || figures;
    if (wanted && !figuresTimer.IsRunning()) {
        sampled = false;
        recentReadings.clear();
        figuresHistory.clear();
        figuresTimer.Start(figuresIntervalMs);
    } else if (!wanted && figuresTimer.IsRunning()) {
        figuresTimer.Stop();
    }
}

void KorvanMainFrame::onFiguresTimer(wxTimerEvent&) { sampleFigures(); }

void KorvanMainFrame::sampleFigures() {
    FiguresSample sample;
    StepStatistics statistics;
    {
        // Only copies under the lock: the stepping waits no longer than that.
        std::lock_guard<std::mutex> guard(lock);
        statistics = stepStatistics(*simulation);
        sample.creatures = creatureOutputs(*simulation, sample.outputs);
    }
    const StepMeter::Reading reading = thread.meter.read();
    const double now = steadySeconds();
    StepRates rates;
    rates.microsecondsPerStep = std::nan("");
    if (sampled) rates = stepRates(lastReading, reading, now - lastSampleTime);
    lastReading = reading;
    lastSampleTime = now;
    sampled = true;

    sample.time = now;
    sample.contacts = statistics.contacts;
    sample.microsecondsPerStep = rates.microsecondsPerStep;
    figuresHistory.add(std::move(sample));
    // The plots span a minute: once a second is often enough to redraw them.
    if (++samplesSincePaint >= samplesPerFiguresPaint || !figuresPainted) figuresStale = figures != nullptr;

    recentReadings.emplace_back(now, reading);
    while (recentReadings.size() > 1 && now - recentReadings.front().first > 1.01) recentReadings.pop_front();
    if (readoutOn) fitStatusFields();
    if (readoutOn && now - lastMessageTime >= messageSeconds) {
        const auto& [then, before] = recentReadings.front();
        StepRates lastSecond = stepRates(before, reading, now - then);
        SetStatusText(wxString::FromUTF8(readoutText(lastSecond, statistics)), messageField);
    }
}
