#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "app/capture/CaptureSource.h"
#include "app/stepping/SimulationThread.h"
#include "app/stepping/SteppingHost.h"
#include "app/window/Commands.h"
#include "app/window/FiguresData.h"
#include "app/window/RecordedPicture.h"
#include "draw/ViewMapping.h"
#include "world/DebugDraw.h"

class ClipboardPicture;
class DCPainter;
class Painter;
class FiguresFrame;
class wxMenu;
class Simulation;

// A menu label as this toolkit port shows it. The labels put a note after a
// tab ("x1 \treal time") meant for the shortcut column, but wxGTK reads the
// text after a tab as a keyboard shortcut, and GTK's shortcut column can show
// only real shortcuts. On GTK the tab therefore becomes two spaces, so the note
// stays visible in the label and no shortcut is defined; elsewhere the label is
// passed unchanged.
wxString menuItemLabel(const char* label);

// The main window: tool bar ("Step", "Capture"), the menus "Speed" and
// "Display", a status bar of three fields, and the picture of the simulation,
// drawn into a back buffer and copied to the top-left of the client area.
// Before "Speed" come the menus "File" and "Simulation", which give the tools
// and the speed changes their keys.
//
// The window is the stepping thread's host (SteppingHost) and the source of
// the pictures that "Capture" records (CaptureSource); neither of those knows
// it any further. Its code is split by job: construction, menus, commands and
// keys (KorvanMainFrame.cpp), mouse routing (KorvanMainFrameMouse.cpp), the
// movable view (KorvanMainFrameView.cpp), rendering
// (KorvanMainFrameRendering.cpp), capture and the clipboard at close
// (KorvanMainFrameCapture.cpp) and the live figures
// (KorvanMainFrameFigures.cpp).
//
// Threads: everything here runs on the GUI thread except render, which the
// simulation thread calls. One mutex, simulationLock, keeps every step, draw,
// capture and mouse call from overlapping; the GUI thread takes it around
// each use of the simulation. The painter and the back buffer are used on the
// GUI thread only. A render records the world's drawing under the lock and
// paints it after letting go, so the steps never wait for the toolkit; the
// render, the read-out and the mouse wait for the lock at most lockPatience,
// so that a step of seconds never holds the window up.
class KorvanMainFrame : public wxFrame, public SteppingHost, public CaptureSource {
public:
    // Builds the window; the thread is created but not running. simulation is
    // not owned and must outlive the frame; width and height are the picture's
    // size in pixels, pixelsPerUnit the pixels per world unit.
    KorvanMainFrame(const wxString& title, Simulation* simulation, int width, int height,
                    int pixelsPerUnit);
    // Stops and joins the thread, then deletes the painter.
    ~KorvanMainFrame() override;

    // GUI thread: creates the painter (origin at the picture's bottom-left
    // corner, texts to the status bar) and runs the thread.
    void startSimulation();
    // Draws the simulation into dc through the painter after clearing dc to
    // its background. The painter keeps dc until the next call. Caller holds
    // simulationLock, on the GUI thread.
    void drawSimulation(wxDC& dc) override;
    // The simulation and the debug views that are on, through target. Caller
    // holds simulationLock, on the GUI thread.
    void drawWorld(Painter& target);
    // Simulation thread: asks the GUI thread to draw the simulation into the
    // back buffer and copy it to the window, and returns at once; the GUI
    // thread reports the render done to the thread (renderDone).
    void render() override;

    // The lock that keeps steps, drawing, capture and mouse calls apart. Never
    // held by the simulation thread while it waits for the GUI thread.
    SimulationLock& simulationLock() override { return lock; }
    Simulation* getSimulation() const { return simulation; }
    DCPainter* getPainter() const { return painter; }  // null until startSimulation
    int getCanvasWidth() const { return canvasWidth; }
    int getCanvasHeight() const { return canvasHeight; }
    int getPixelsPerUnit() const { return pixelsPerUnit; }
    // The picture shown: canvasWidth × canvasHeight in the start view, the
    // whole client area once the view is zoomed, panned or fitted (see
    // updatePictureSize).
    int getPictureWidth() const override { return pictureWidth; }
    int getPictureHeight() const override { return pictureHeight; }
    const ViewMapping& viewMapping() const { return view; }
    const DebugViews& debugViews() const { return shownDebugViews; }
    SimulationThread& simulationThread() { return thread; }
    // How long the window waits for a step before it goes on without the
    // simulation (keeping its last picture, saying in the read-out that a
    // long step is under way): far longer than any usual step, short enough
    // that the menus and the close answer at once.
    static constexpr std::chrono::milliseconds lockPatience{250};
    // Any thread: whether the step under way has run for lockPatience or more.
    bool longStepUnderWay() const;
    // GUI thread: builds the next simulation with make and shows it instead
    // of the current one, which it returns and which no thread uses any more
    // once this returns; the caller owns both. make runs under the simulation
    // lock, between two steps: building a world seeds the random generator
    // that all controllers share, which a step of the old world must neither
    // race with nor draw from before the new world's first step.
    Simulation* replaceSimulation(const std::function<Simulation*()>& make);
    // GUI thread: runs action between two steps, with the steps held back
    // while it runs: at once when no long step is under way; during one, the
    // window goes on answering, the message field says `waiting`, and the
    // action runs as soon as the step ends (several in the order asked).
    // For the commands that change or record the world (open, restart,
    // recording, capture), which would otherwise wait out the step.
    void betweenSteps(std::function<void()> action, const wxString& waiting);
    // Whether commands wait for a long step to end (for tests).
    bool commandsWaiting() const { return !pendingCommands.empty(); }
    // GUI thread: the hooks that see every step and the person's mouse
    // events (recording, replay, trace); null for none. Not owned.
    void setStepHooks(StepHooks* hooks);
    // GUI thread: the time the window spent on its pictures since it started,
    // for the speed measurement: under the simulation lock and in all.
    struct RenderTimes {
        long frames = 0;
        long framesKept = 0;  // asked for during a long step, which kept the last picture
        double lockWaitSeconds = 0.0;  // waiting for the simulation lock
        double lockedSeconds = 0.0;    // holding it, to record the world's drawing
        double totalSeconds = 0.0;   // recording, painting and copying to the window
        double processorSeconds = 0.0;  // the GUI thread's processor time for all of it
    };
    const RenderTimes& renderTimes() const { return rendered; }
    // Checks the "Speed" item id and applies it, as choosing it would.
    void selectSpeed(int id);
    // The submenu of "File" where the application lists recent scenes.
    wxMenu* recentScenesMenu() const { return recentMenu; }
    // GUI thread: a line in the message field of the status bar.
    void showMessage(const wxString& text);
    // GUI thread: the controller seed in its field of the status bar.
    void showSeed(unsigned int seed);
    // GUI thread: as the frame's own, and a text in the step or the seed
    // field resizes the fields to it (fitStatusFields).
    void SetStatusText(const wxString& text, int number = 0) override;

    // GUI thread: when the window closes with a capture of its own still on
    // the clipboard, hand that picture to a keeper started from program (see
    // ClipboardKeeper.h). Off (empty) unless set.
    void keepClipboardAtClose(std::string program) { clipboardKeeperProgram = std::move(program); }

    // Status bar fields besides field 0 ("Step: N", written by the simulation).
    static constexpr int messageField = 1;  // what the last command did
    static constexpr int seedField = 2;     // the controller seed of the world shown
    // What the status bar keeps clear on each side of a field's text.
    static constexpr int statusTextMargin = 3;
    // Points the painter back at the back buffer, after a capture has drawn
    // through it on a short-lived device context. Caller holds simulationLock.
    void restorePainterTarget() override;

    // The live figures. GUI thread. While the read-out is on, the message
    // field shows it, except for a few seconds after each message; turned off,
    // the field shows the last message again. Off at start.
    void showReadout(bool on);
    bool readoutShown() const { return readoutOn; }
    // Opens the "Figures" window, or raises it when it is open already.
    void openFigures();
    FiguresFrame* figuresWindow() const { return figures; }
    // Seconds a message stays in place of the read-out.
    static constexpr int messageSeconds = 5;

private:
    // --- construction, menus, commands and keys (KorvanMainFrame.cpp) ---
    void createMenus();
    // The recording and replay items of the "File" menu.
    void appendRecordItems(wxMenu* fileMenu);
    // The thread's setting for a "Speed" item.
    void applySpeed(int id);

    void onSpeed(wxCommandEvent& event);
    void onRunOrStepByStep(wxCommandEvent& event);
    void onFasterOrSlower(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    // The menu command whose key (shortcut, further key, or the right arrow
    // for "Step") is keyCode with exactly these modifiers; wxID_NONE if none.
    int commandForKey(int keyCode, int modifiers) const;
    // Runs the command of a menu key pressed in the window; other keys go on.
    void onCharHook(wxKeyEvent& event);
    void onDisplayRate(wxCommandEvent& event);
    void onStep(wxCommandEvent& event);
    // Begins stopping the thread before the frame is destroyed, so that the
    // destructor never waits for a thread that waits for the GUI thread.
    void onClose(wxCloseEvent& event);

    // --- rendering (KorvanMainFrameRendering.cpp) ---
    // GUI thread, under the lock: back buffer drawn and copied to the window.
    // During a long step it keeps the last picture instead.
    void renderNow();
    // Takes the simulation lock for guard unless a step holds it longer than
    // lockPatience (or already has); false then. GUI thread.
    bool lockWithPatience(std::unique_lock<SimulationLock>& guard);
    // The back buffer onto dc, at the top-left corner of the client area.
    void copyBackBuffer(wxDC& dc);
    // Repaints uncovered parts from the back buffer, and on display servers
    // where a client device context cannot draw it is how each render appears.
    void onPaint(wxPaintEvent& event);

    // --- capture (KorvanMainFrameCapture.cpp) ---
    void onCapture(wxCommandEvent& event);
    // At close: the picture this window left on the clipboard stays there.
    void keepClipboardPicture();

    // --- mouse routing (KorvanMainFrameMouse.cpp) ---
    // Whether the mouse position (X, Y) in client pixels may go to the
    // simulation; fills in its world coordinates. False before the painter exists.
    bool toWorld(const wxMouseEvent& event, float& x, float& y) const;
    // Converts the event's position and calls the simulation's mouse operation
    // with it, under the simulation lock. GUI thread.
    // With step hooks the event goes to them instead, as action.
    void forwardMouse(const wxMouseEvent& event, void (Simulation::*operation)(float, float),
                      MouseAction action);
    // A mouse call that waits for a long step to end.
    struct PendingMouse {
        void (Simulation::*operation)(float, float);
        MouseAction action;
        float x, y;  // world units
    };
    // The call, to the hooks or the simulation. Caller holds the lock.
    void applyMouse(const PendingMouse& call);
    // Hands the calls that waited to the world once the step is over.
    void onMouseTimer(wxTimerEvent& event);
    // forwardMouse for a button release, with a position outside the window
    // moved to the picture's nearest pixel. GUI thread.
    void forwardRelease(const wxMouseEvent& event, void (Simulation::*operation)(float, float),
                        MouseAction action);
    // Whether the event's position lies on the picture: from the client area's
    // top-left corner to (pictureWidth, pictureHeight), both edges included; in
    // the start view that is the arena's far corner in the demo's mapping.
    bool insidePicture(const wxMouseEvent& event) const;
    void onMouseMotion(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onRightUp(wxMouseEvent& event);

    // --- the movable view and the debug views (KorvanMainFrameView.cpp) ---
    // The movable view. GUI thread. The mapping lives in view; each change
    // goes to the painter, resizes the picture if needed and redraws at
    // once, so that a step-by-step world shows it too.
    //
    // The "View" menu: one check item per debug view, "Fit to Window" and "Actual Size".
    wxMenu* createViewMenu();
    void onDebugView(wxCommandEvent& event);
    void onFitToWindow(wxCommandEvent& event);
    void onActualSize(wxCommandEvent& event);
    // The wheel zooms about the pointer by zoomStep per notch.
    void onMouseWheel(wxMouseEvent& event);
    void onMiddleDown(wxMouseEvent& event);
    void onMiddleUp(wxMouseEvent& event);
    // Called first by onMouseMotion: pans while the middle button is held.
    void panWithMiddleButton(const wxMouseEvent& event);
    void onSize(wxSizeEvent& event);
    // After a change of the view: the painter takes the mapping, the picture
    // its size, and the window a new picture.
    void viewChanged();
    // The picture's size for the current view: the start view (not fitted)
    // keeps the canvas size the window was built with, so that it looks as
    // it did when the window opened; any other view uses the client area,
    // since a zoomed-out or fitted arena may need more room than the canvas.
    void updatePictureSize();
    // The arena fitted to the client area.
    void fitArena();

    // --- the live figures (KorvanMainFrameFigures.cpp) ---
    // A sample a few times a second while the read-out or the "Figures"
    // window is on, and never otherwise.
    void onReadout(wxCommandEvent& event);
    void onFigures(wxCommandEvent& event);
    void onFiguresTimer(wxTimerEvent& event);
    void onFiguresClosed(wxCloseEvent& event);
    // Starts or stops the timer as the read-out and the window need it.
    void updateFiguresTimer();
    // One sample: the meter's rates since the last one, and the simulation's
    // figures and creature outputs copied under the lock. During a long step
    // none is taken, and the read-out says the step is under way instead.
    void sampleFigures();
    void showLongStep();
    // The step and seed fields as narrow as their texts allow (the step's
    // with room for one more digit), the message or the read-out between
    // them; a message shown is fitted again to its field's new width.
    void fitStatusFields();
    // lastMessage in the message field, its path shortened to fit.
    void showFittedMessage();
    // Repaints the "Figures" window if a sample came since its last paint;
    // called right after each render.
    void paintStaleFigures();

    Simulation* simulation;  // not owned
    SimulationLock lock;       // before thread: constructed first, destroyed last
    SimulationThread thread;
    wxMemoryDC backBufferDC;
    wxBitmap backBuffer;     // canvasWidth × canvasHeight at screen depth
    int canvasWidth;
    int canvasHeight;
    DCPainter* painter = nullptr;  // owned; null until startSimulation
    int pixelsPerUnit;
    bool threadStarted = false;
    RecordedPicture picture;   // the drawing of the last render, GUI thread only
    RenderTimes rendered;
    bool clientDCDraws;      // false on display servers (Wayland) where wxClientDC paints nothing
    // The last picture this window put on the clipboard; the toolkit drops its
    // own copy when something else is copied.
    std::shared_ptr<const ClipboardPicture> offeredPicture;
    std::string clipboardKeeperProgram;
    wxMenu* recentMenu = nullptr;  // owned by the menu bar
    int speedItem = idRealTime;     // the checked "Speed" item
    // The movable view (GUI thread only; the painter takes a copy under the lock).
    ViewMapping view;
    DebugViews shownDebugViews;  // the checked debug views; GUI thread only, read where it draws
    bool fitToWindow = false;    // "Fit to Window" checked: the arena follows the window's size
    bool panning = false;        // a middle-button drag is under way
    wxPoint panFrom;             // where the pointer was at the last pan
    int pictureWidth;            // the back buffer's size
    int pictureHeight;
    static constexpr double zoomStep = 1.25;  // scale factor per wheel notch
    int runningItem = idRealTime;   // the last checked item other than "Step by step"

    std::deque<PendingMouse> pendingMouse;  // waiting for a long step, oldest first
    wxTimer mouseTimer;
    static constexpr int mouseRetryMs = 50;
    // Commands waiting for a long step to end, oldest first; while there are
    // any, the steps are held back (SimulationLock::holdSteps).
    std::deque<std::function<void()>> pendingCommands;
    wxTimer commandTimer;
    void onCommandTimer(wxTimerEvent& event);
    // Runs the commands given, the steps held back until they are done.
    void runHeld(std::deque<std::function<void()>> commands);

    wxTimer figuresTimer;
    FiguresHistory figuresHistory;
    FiguresFrame* figures = nullptr;   // the open "Figures" window; owned by the toolkit
    bool readoutOn = false;
    bool figuresStale = false;         // the window is due for a paint
    bool figuresPainted = false;       // the window has been painted since it opened
    int samplesSincePaint = 0;
    bool sampled = false;              // lastReading and lastSampleTime hold a sample
    StepMeter::Reading lastReading;
    double lastSampleTime = 0.0;       // seconds on the steady clock
    // The readings of about the last second, oldest first, with their times:
    // the read-out's rates are taken over them, steadier than over one sample.
    RecentRates recentReadings;
    wxFont statusFont;                 // the status bar's own, while the read-out uses a smaller one
    int fittedWidths[2] = {0, 0};      // of the step and seed fields; 0: to be measured
    wxString fittedTexts[2];           // what they were measured for
    wxString lastMessage;              // what showMessage last wrote, whole
    bool messageInField = false;       // the message field shows lastMessage (not the read-out)
    double lastMessageTime = -1e9;     // when, in seconds on the steady clock

    wxDECLARE_CLASS(KorvanMainFrame);
    wxDECLARE_EVENT_TABLE();
};
