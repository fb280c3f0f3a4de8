// Construction, the menus, the commands and their keys, and closing. The
// other jobs of the window live in KorvanMainFrameMouse.cpp,
// KorvanMainFrameView.cpp, KorvanMainFrameRendering.cpp,
// KorvanMainFrameCapture.cpp and KorvanMainFrameFigures.cpp.
#include "app/window/KorvanMainFrame.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/capture/ClipboardPicture.h"
#include "app/window/AppIcon.h"
#include "app/window/DCPainter.h"
#include "app/window/FiguresFrame.h"
#include "app/window/StatusText.h"
#include "world/Simulation.h"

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
    EVT_MENU(idViewSensors, KorvanMainFrame::onDebugView)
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
    // it takes the room the step and the seed leave (fitStatusFields), and a
    // path in a message gives way from its left (showFittedMessage). What is
    // still too long loses its middle, so both ends stay readable.
    CreateStatusBar(3, (wxSTB_DEFAULT_STYLE & ~wxSTB_ELLIPSIZE_END) | wxSTB_ELLIPSIZE_MIDDLE);
    GetStatusBar()->SetStatusText(wxString::Format("Step: %u", static_cast<unsigned>(simulation->stepCount)), 0);
    fitStatusFields();
    // The bar lays its fields out in its own size handler; the message is
    // fitted to the new width after that.
    GetStatusBar()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] {
            if (messageInField) showFittedMessage();
        });
    });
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
    // Minimised, the window asks for no pictures; restored, for one at once.
    Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
        event.Skip();
        thread.setPictureShown(!event.IsIconized());
    });
    mouseTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &KorvanMainFrame::onMouseTimer, this, mouseTimer.GetId());
    commandTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &KorvanMainFrame::onCommandTimer, this, commandTimer.GetId());
    figuresTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &KorvanMainFrame::onFiguresTimer, this, figuresTimer.GetId());
}

KorvanMainFrame::~KorvanMainFrame() {
    figuresTimer.Stop();
    mouseTimer.Stop();
    commandTimer.Stop();
    // Commands still waiting for a long step go with the window.
    if (!pendingCommands.empty()) lock.releaseSteps();
    pendingCommands.clear();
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
    std::lock_guard<SimulationLock> guard(lock);
    thread.hooks = hooks;
}

void KorvanMainFrame::startSimulation() {
    {
        std::lock_guard<SimulationLock> guard(lock);
        painter = new DCPainter(0, canvasHeight, static_cast<float>(pixelsPerUnit), GetStatusBar());
        painter->setDC(&backBufferDC);
        // A view changed before the start (a fit at the first size event) holds.
        if (!view.isStart()) view.applyTo(*painter);
    }
    // The keys that are no menu shortcut (the right arrow) reach the window
    // only while it has the keyboard focus; it has no child to take it.
    SetFocus();
    // The first picture before the first step, which may take seconds.
    renderNow();
    threadStarted = true;
    thread.Run();
}

Simulation* KorvanMainFrame::replaceSimulation(const std::function<Simulation*()>& make) {
    std::lock_guard<SimulationLock> guard(lock);
    Simulation* previous = simulation;
    pendingMouse.clear();  // meant for the world that goes
    simulation = make();
    thread.simulation = simulation;
    thread.pictureChanged();
    return previous;
}

void KorvanMainFrame::betweenSteps(std::function<void()> action, const wxString& waiting) {
    if (pendingCommands.empty()) {
        lock.holdSteps();
        std::unique_lock<SimulationLock> guard(lock, std::defer_lock);
        if (lockWithPatience(guard)) {
            guard.unlock();  // the steps stay held back: the action takes the lock as it needs
            std::deque<std::function<void()>> now;
            now.push_back(std::move(action));
            runHeld(std::move(now));
            return;
        }
        // The hold stays until the commands have run: the next step waits
        // for them, not they for it.
    }
    pendingCommands.push_back(std::move(action));
    showMessage(waiting);
    if (!commandTimer.IsRunning()) commandTimer.Start(mouseRetryMs);
}

void KorvanMainFrame::onCommandTimer(wxTimerEvent&) {
    if (pendingCommands.empty() || !lock.try_lock()) return;
    lock.unlock();
    commandTimer.Stop();
    runHeld(std::exchange(pendingCommands, {}));
}

void KorvanMainFrame::runHeld(std::deque<std::function<void()>> commands) {
    struct Release {
        SimulationLock& lock;
        ~Release() { lock.releaseSteps(); }
    } release{lock};
    for (auto& command : commands) command();
}

void KorvanMainFrame::showMessage(const wxString& text) {
    lastMessage = text;
    lastMessageTime = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    showFittedMessage();
}

void KorvanMainFrame::showFittedMessage() {
    wxStatusBar* bar = GetStatusBar();
    wxRect field;
    bar->GetFieldRect(messageField, field);
    const auto measure = [bar](const std::string& text) { return bar->GetTextExtent(wxString::FromUTF8(text)).x; };
    const std::string fitted = fitMessageToWidth(lastMessage.utf8_string(), field.width - 2 * statusTextMargin, measure);
    messageInField = true;
    wxFrame::SetStatusText(wxString::FromUTF8(fitted), messageField);
}

void KorvanMainFrame::SetStatusText(const wxString& text, int number) {
    wxFrame::SetStatusText(text, number);
    if (number == messageField) {
        messageInField = false;
    } else {
        fitStatusFields();
    }
}

void KorvanMainFrame::fitStatusFields() {
    // The step and seed fields are as wide as their texts, and the message
    // gets the rest. The step field keeps room for one more digit, so that
    // the count is never cut when it gains one; it is sized again after each
    // picture. The seed field also holds the size grip.
    wxStatusBar* bar = GetStatusBar();
    const int padding = 14;
    const int grip = 18;
    // Measured only when the texts' shapes change: the step's room changes
    // with its number of digits, not with every step.
    const wxString stepRoom = wxString::FromUTF8(roomForNextDigit(bar->GetStatusText(0).utf8_string()));
    const wxString seedText = bar->GetStatusText(seedField);
    if (fittedWidths[0] != 0 && stepRoom == fittedTexts[0] && seedText == fittedTexts[1]) return;
    fittedTexts[0] = stepRoom;
    fittedTexts[1] = seedText;
    const int stepWidth = bar->GetTextExtent(stepRoom).x + padding;
    const int seedWidth = bar->GetTextExtent(seedText).x + padding + grip;
    if (stepWidth == fittedWidths[0] && seedWidth == fittedWidths[1]) return;
    fittedWidths[0] = stepWidth;
    fittedWidths[1] = seedWidth;
    const int widths[] = {stepWidth, -1, seedWidth};
    SetStatusWidths(3, widths);
    if (messageInField) showFittedMessage();
}

void KorvanMainFrame::showSeed(unsigned int seed) {
    SetStatusText(wxString::Format("Seed: %u", seed), seedField);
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
    // The key does what a click on the item does: nothing while the item is
    // disabled; a check item changes its mark first and the command carries
    // the new state, as the toolkit's own does, so one handler serves both.
    if (wxMenuItem* item = GetMenuBar()->FindItem(id)) {
        if (!item->IsEnabled()) return;
        if (item->IsCheckable()) {
            const bool on = item->IsRadio() || !item->IsChecked();
            item->Check(on);
            command.SetInt(on ? 1 : 0);
        }
    }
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

// The stepping thread takes the step: the window never waits for one,
// however long it takes (a dense pile can take seconds).
void KorvanMainFrame::onStep(wxCommandEvent&) { thread.requestStep(); }

void KorvanMainFrame::onClose(wxCloseEvent&) {
    figuresTimer.Stop();
    thread.requestStop();
    keepClipboardPicture();
    Destroy();
}

