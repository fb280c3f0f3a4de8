/*
 * Drives a KorvanMainFrame by handing wxWidgets events straight to its handlers, then checks what
 * comes out at the menus, the status bar, the simulation thread and a simulation that counts its
 * calls. The fixture builds a new 600 by 400 picture at 100 pixels to the world unit for each of
 * its tests. Until startSimulation() is called the thread does not run and no painter exists, so
 * tests of commands can read the thread's settings without a race. After it, steps happen on the
 * stepping thread and pictures on the GUI thread, so a test that waits for pictures must pump
 * events instead of sleeping. The simulation has to outlive the frame, whose destruction stops the
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <wx/accel.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "support/TempDirectory.h"
#include "app/CountingSimulation.h"
#include "app/EventPump.h"
#include "app/window/FiguresFrame.h"
#include "app/window/KorvanMainFrame.h"
#include "app/window/DCPainter.h"

namespace {

class KorvanMainFrameTest : public ::testing::Test {
protected:
    // A fixture member, so it is destroyed only after TearDown has deleted the frame, and its
    // counters can still be read once the frame is gone.
    CountingSimulation simulation;
    // Owned by the fixture. A test that destroys the frame itself must set this to null, or
    // TearDown would delete it a second time; deleting null does nothing.
    KorvanMainFrame* frame = nullptr;

    void SetUp() override {
        frame = new KorvanMainFrame("Tok World", &simulation, 600, 400, 100);
        frame->Show(true);
    }
    void TearDown() override { delete frame; }

    // Runs the handler before it returns, with no event loop involved. The menu is not touched, so
    // no mark moves by itself, and the event's int stays 0, which a check item's handler would
    // read as "off".
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }

    // The button state is passed separately because a wxMouseEvent built from its type alone has
    // no button down: a drag needs leftDown true on the motion event itself. The position may lie
    // outside the window.
    void mouse(wxEventType type, int x, int y, bool leftDown) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    }
};

TEST(MenuItemLabel, TheNoteAfterTheTabStaysVisibleWithoutAShortcut) {
    // wxWidgets takes the text after a tab in a menu label for a shortcut. Here the space before
    // the tab stays and two more spaces stand for the tab, which gives three between "x1" and
    // "real time".
    EXPECT_EQ(menuItemLabel("x1 \treal time"), "x1   real time");
    EXPECT_EQ(menuItemLabel("Maximum speed"), "Maximum speed");
}

TEST_F(KorvanMainFrameTest, MenusOfRadioItemsWithRealTimeAnd30FramesChecked) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const int speed = bar->FindMenu("Speed");
    ASSERT_NE(speed, wxNOT_FOUND);
    EXPECT_EQ(bar->GetMenuLabelText(speed), "Speed");
    EXPECT_EQ(bar->GetMenuLabelText(speed + 1), "Display");
    // In the order of the menu ids: eight speeds, then three frame rates. The loop below finds a
    // label by subtracting idStepByStep, so the ids must be consecutive and in this same order.
    const char* const labels[] = {"Step by step",
                                  "/10   slow time",
                                  "x1   real time",
                                  "x3   time factor",
                                  "x10   time factor",
                                  "x30   time factor",
                                  "x100   time factor",
                                  "Maximum speed",
                                  "30 Frames Per Second",
                                  "60 FPS",
                                  "90 FPS"};
    for (int id = idStepByStep; id <= idFrames90; ++id) {
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetItemLabelText(), labels[id - idStepByStep]) << id;
        EXPECT_EQ(item->GetKind(), wxITEM_RADIO) << id;
        EXPECT_EQ(item->GetHelp(), "") << id;
        // No accelerator may come of the notes such as "real time"; a null result shows that the
        // label was not split at a tab.
        EXPECT_EQ(item->GetAccel(), nullptr) << id;
        // Two items are checked at once because the speeds and the frame rates sit in separate
        // menus, and so in separate radio groups.
        EXPECT_EQ(item->IsChecked(), id == idRealTime || id == idFrames30) << id;
    }
    EXPECT_EQ(bar->GetMenu(speed)->GetMenuItemCount(), 8u);
    EXPECT_EQ(bar->GetMenu(speed + 1)->GetMenuItemCount(), 3u);
}

TEST_F(KorvanMainFrameTest, MenusBeforeSpeedGiveTheToolsAndSpeedChangesTheirKeys) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const char* const titles[] = {"File", "Simulation", "Speed", "Display", "View"};
    for (size_t i = 0; i < std::size(titles); ++i) {
        EXPECT_EQ(bar->GetMenuLabelText(i), titles[i]);
        // GetMenuLabel keeps the "&" that marks the mnemonic, while GetMenuLabelText above strips
        // it, so both calls are needed.
        EXPECT_TRUE(bar->GetMenuLabel(i).Contains("&")) << titles[i] << " has no mnemonic";
    }
    // What one menu item must offer: its main shortcut, which is shown beside the label, and the
    // extra keys that run the same command.
    struct Keys {
        int id;
        int flags;
        int key;
        std::vector<int> extraKeys;  // further keys without modifiers
    };
    const Keys keys[] = {
        {idCapture, wxACCEL_NORMAL, 'C', {}},
        {idQuit, wxACCEL_CTRL, 'Q', {}},
        {idRunOrStepByStep, wxACCEL_NORMAL, WXK_SPACE, {}},
        {idStep, wxACCEL_NORMAL, '.', {}},
        {idFaster, wxACCEL_NORMAL, '+', {'=', WXK_NUMPAD_ADD}},
        {idSlower, wxACCEL_NORMAL, '-', {WXK_NUMPAD_SUBTRACT}},
    };
    for (const Keys& k : keys) {
        wxMenuItem* item = bar->FindItem(k.id);
        ASSERT_NE(item, nullptr) << k.id;
        EXPECT_TRUE(item->GetItemLabel().Contains("&")) << k.id << " has no mnemonic";
        // GetAccel returns a new object that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_NE(accel, nullptr) << k.id;
        EXPECT_EQ(accel->GetFlags(), k.flags) << k.id;
        EXPECT_EQ(accel->GetKeyCode(), k.key) << k.id;
        std::vector<int> extra;
        for (const wxAcceleratorEntry& e : item->GetExtraAccels()) {
            EXPECT_EQ(e.GetFlags(), wxACCEL_NORMAL) << k.id;
            extra.push_back(e.GetKeyCode());
        }
        // Compares the order as well as the keys, so extra accelerators must be added to the item
        // in the order of the table.
        EXPECT_EQ(extra, k.extraKeys) << k.id;
    }
}

// Keys pressed with the focus on the window reach it before the menus' own
// shortcuts; the window runs the menu command itself.
TEST_F(KorvanMainFrameTest, MenuKeysPressedInTheWindowRunTheirCommands) {
    SimulationThread& thread = frame->simulationThread();
    struct Key {
        int code;
        int modifiers;
        int steps;           // steps taken by the key
        bool stepByStep;     // the mode afterwards
        float factor;        // the time factor afterwards
    };
    // The rows build on each other in one frame. Space goes from x1 to step by step, two keys ask
    // for one step each, the second space returns to x1, then "=" gives x3, the numpad plus x10
    // and "-" x3 again. Moving or removing a row changes what the later ones must expect.
    const Key keys[] = {
        {WXK_SPACE, wxMOD_NONE, 0, true, 1.0f},
        {WXK_RIGHT, wxMOD_NONE, 1, true, 1.0f},
        {'.', wxMOD_NONE, 1, true, 1.0f},
        {WXK_LEFT, wxMOD_NONE, 0, true, 1.0f},     // no command: passed on
        {WXK_SPACE, wxMOD_NONE, 0, false, 1.0f},
        {'=', wxMOD_SHIFT, 0, false, 3.0f},        // "+" on most keyboards
        {WXK_NUMPAD_ADD, wxMOD_NONE, 0, false, 10.0f},
        {'-', wxMOD_NONE, 0, false, 3.0f},
        {'Q', wxMOD_NONE, 0, false, 3.0f},         // Quit wants Ctrl: passed on
        {'C', wxMOD_SHIFT, 0, false, 3.0f},        // a letter keeps its modifiers
    };
    // The thread is not running: a step the key asks for waits for it.
    for (const Key& k : keys) {
        const int before = thread.stepsRequested();
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = k.code;
        // Shift is the one modifier copied into the event; a row with another modifier would need
        // its own flag set here.
        event.m_shiftDown = (k.modifiers & wxMOD_SHIFT) != 0;
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        // Works out from the row whether the key has a command: rows with steps are the two
        // stepping keys, and the others are named. A new row for another command key has to be
        // added to this condition.
        const bool command = k.steps > 0 || k.code == WXK_SPACE || k.code == '=' || k.code == '-' ||
                             k.code == WXK_NUMPAD_ADD;
        // A handler that leaves a key alone calls Skip(), so that the key goes on to other
        // handlers. A key that ran a command must not be skipped, or it could act twice.
        EXPECT_EQ(event.GetSkipped(), !command) << k.code;
        // Counts requests, not steps done, and compares with the count before the key, since
        // requests add up over the rows.
        EXPECT_EQ(thread.stepsRequested(), before + k.steps) << k.code;
        EXPECT_EQ(thread.isStepByStep(), k.stepByStep) << k.code;
        EXPECT_FLOAT_EQ(thread.getTimeFactor(), k.factor) << k.code;
    }
}

// The script is one continuous walk. From x10, space stops and a second space returns to x10, so
// the last speed is remembered. Faster then climbs over x30 and x100 to maximum speed and stays
// there. From step by step Faster gives the slow time, the next item, and Slower goes back and
// stays at that end. The last space returns to the slow time, the last speed that ran.
TEST_F(KorvanMainFrameTest, SpaceTogglesTheLastSpeedAndFasterOrSlowerWalkTheSpeedItems) {
    SimulationThread& thread = frame->simulationThread();
    wxMenuBar* bar = frame->GetMenuBar();
    // Each command, then the speed item that must carry the radio mark.
    const std::pair<int, int> script[] = {
        {idRunOrStepByStep, idStepByStep},  {idRunOrStepByStep, idRealTime},
        {idTimeFactor10, idTimeFactor10},   {idRunOrStepByStep, idStepByStep},
        {idRunOrStepByStep, idTimeFactor10}, {idFaster, idTimeFactor30},
        {idFaster, idTimeFactor100},        {idFaster, idMaximumSpeed},
        {idFaster, idMaximumSpeed},         {idSlower, idTimeFactor100},
        {idStepByStep, idStepByStep},       {idFaster, idSlowTime},
        {idSlower, idStepByStep},           {idSlower, idStepByStep},
        {idRunOrStepByStep, idSlowTime},
    };
    // Holds just the speeds on which the script lands. at() throws for any other, so a script row
    // that reaches x3 needs an entry here first.
    const std::map<int, float> factors = {{idSlowTime, 0.1f},      {idRealTime, 1.0f},
                                          {idTimeFactor10, 10.0f}, {idTimeFactor30, 30.0f},
                                          {idTimeFactor100, 100.0f}, {idMaximumSpeed, 1000.0f}};
    int line = 0;
    for (auto [id, checked] : script) {
        // Counts script rows from 1, since the same command occurs several times and its id alone
        // would not tell which row failed.
        ++line;
        // A choice in the menu itself moves the mark before the command arrives.
        if (bar->FindItem(id)->IsRadio()) bar->Check(id, true);
        command(id);
        EXPECT_TRUE(bar->IsChecked(checked)) << "line " << line;
        EXPECT_EQ(thread.isStepByStep(), checked == idStepByStep) << "line " << line;
        if (checked != idStepByStep) {
            // The factor is compared only when the world runs; step by step has no factor of its
            // own in the table.
            EXPECT_FLOAT_EQ(thread.getTimeFactor(), factors.at(checked)) << "line " << line;
        }
    }
}

TEST_F(KorvanMainFrameTest, TextToolsThreeStatusFieldsAndRoomForThePicture) {
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->HasFlag(wxTB_NOICONS));
    EXPECT_TRUE(tools->HasFlag(wxTB_TEXT));
    ASSERT_EQ(tools->GetToolsCount(), 2u);
    EXPECT_EQ(tools->GetToolByPos(0)->GetId(), idStep);
    EXPECT_EQ(tools->GetToolByPos(0)->GetLabel(), "Step");
    EXPECT_EQ(tools->GetToolByPos(1)->GetId(), idCapture);
    EXPECT_EQ(tools->GetToolByPos(1)->GetLabel(), "Capture");
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 3);
    // The client area is 5 pixels higher than the 400 pixel picture, which leaves a strip below
    // it. The mouse tests use that strip with y = 403.
    EXPECT_EQ(frame->GetClientSize(), wxSize(600, 405));
    EXPECT_EQ(frame->GetTitle(), "Tok World");
}

// The status bar tells where a capture went, or why it failed. A folder named
// capture.wmf stands for any target that cannot be written (a folder without
// write permission would not stop root).
TEST_F(KorvanMainFrameTest, CaptureSaysInTheStatusBarWhereThePictureWentOrWhyNot) {
    struct Case {
        const char* name;
        bool blocked;         // a folder holds the file name
        const char* before;  // the status text before the file's path
        const char* after;   // and after it
    };
    const Case cases[] = {
        {"written", false, "Copied and saved to ", ""},
        {"blocked", true, "Capture failed: ", ": Is a directory"},
    };
    // The capture goes to the current directory, so the test moves into a temporary one for the
    // command alone and returns before it checks anything. A failed check then cannot leave later
    // tests in the wrong directory.
    const std::filesystem::path home = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        // A file cannot be opened for writing where a directory has the same name, and this holds
        // for root too. The system's own text for that error is expected at the end of the
        // message.
        if (c.blocked) std::filesystem::create_directory(dir / "capture.wmf");
        std::filesystem::current_path(dir.path);
        command(idCapture);
        std::filesystem::current_path(home);
        const wxString text = frame->GetStatusBar()->GetStatusText(KorvanMainFrame::messageField);
        EXPECT_EQ(text.utf8_string(), c.before + (dir / "capture.wmf").string() + c.after);
        // Asks for a regular file, because in the blocked case the name does exist, as the
        // directory made above.
        EXPECT_EQ(std::filesystem::is_regular_file(dir / "capture.wmf"), !c.blocked);
    }
}

TEST_F(KorvanMainFrameTest, ThreadStartsAtRealTimeAndThirtyFramesPerSecond) {
    SimulationThread& thread = frame->simulationThread();
    EXPECT_FLOAT_EQ(thread.getTimeFactor(), 1.0f);
    // 1000 ms divided by 30 is 33.3, cut to whole milliseconds.
    EXPECT_EQ(thread.getFrameInterval(), 33);
    EXPECT_FALSE(thread.isStepByStep());
    EXPECT_EQ(thread.simulation, &simulation);
}

// At factor 1000 a step owes 20 microseconds, so the schedule alone would
// hold any world to 50,000 steps a second; "Maximum speed" steps as fast as
// the steps go, and keeps drawing pictures meanwhile. (The counting
// simulation dawdles in each call, so a quick one stands in for it here.)
TEST_F(KorvanMainFrameTest, MaximumSpeedIsNotHeldToTheScheduleAndStillDraws) {
    // The counters are atomic because steps come from the stepping thread and draws from the GUI
    // thread while the test reads both.
    struct QuickSimulation : Simulation {
        std::atomic<int> steps{0};
        std::atomic<int> draws{0};
        void step() override {
            ++stepCount;
            ++steps;
        }
        void draw(Painter& painter) override {
            Simulation::draw(painter);
            ++draws;
        }
    } quick;
    // A second window beside the fixture's. The fixture's own thread is not started, so it takes
    // no processor time from this measurement.
    auto* window = new KorvanMainFrame("Tok World", &quick, 600, 400, 100);
    window->startSimulation();
    window->selectSpeed(idMaximumSpeed);
    EXPECT_TRUE(window->simulationThread().isMaximumSpeed());
    const auto start = std::chrono::steady_clock::now();
    const int steps = quick.steps;
    // Pumping rather than sleeping lets the GUI thread answer the requests for pictures; without
    // it the count of draws could not grow.
    pumpEventsFor(1000);
    // The time is measured because pumping may last longer than the 1000 ms asked for, and the
    // limit must grow with it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Over exactly one second this asks for more than 75,000 steps, half as many again as the
    // 50,000 the schedule could give, so a world still held to the schedule cannot pass.
    EXPECT_GT(quick.steps - steps, 1.5 * 50000.0 * seconds);
    EXPECT_GE(quick.draws, 3);
    window->selectSpeed(idTimeFactor100);
    EXPECT_FALSE(window->simulationThread().isMaximumSpeed());
    delete window;  // before quick goes
}

TEST_F(KorvanMainFrameTest, SpeedAndDisplayCommandsReachTheThread) {
    SimulationThread& thread = frame->simulationThread();
    const std::pair<int, float> speeds[] = {{idSlowTime, 0.1f},       {idRealTime, 1.0f},
                                            {idTimeFactor3, 3.0f},    {idTimeFactor10, 10.0f},
                                            {idTimeFactor30, 30.0f},  {idTimeFactor100, 100.0f},
                                            {idMaximumSpeed, 1000.0f}};
    for (auto [id, factor] : speeds) {
        // Taken before step by step is chosen, to show that this mode leaves the factor of the
        // previous row alone: after the x3 row it must still read 3 until x10 is chosen.
        const float previous = thread.getTimeFactor();
        command(idStepByStep);
        EXPECT_TRUE(thread.isStepByStep());
        EXPECT_FLOAT_EQ(thread.getTimeFactor(), previous) << "step by step keeps the factor";
        command(id);
        EXPECT_FALSE(thread.isStepByStep()) << id;
        EXPECT_FLOAT_EQ(thread.getTimeFactor(), factor) << id;
    }
    // Whole milliseconds with the fraction cut off: 1000 / 60 gives 16 and 1000 / 90 gives 11. The
    // rate of 30, which is the starting one, comes last so that it has to be set again.
    const std::pair<int, int> rates[] = {{idFrames60, 16}, {idFrames90, 11}, {idFrames30, 33}};
    for (auto [id, interval] : rates) {
        command(id);
        EXPECT_EQ(thread.getFrameInterval(), interval) << id;
    }
}

TEST_F(KorvanMainFrameTest, MousePositionsGoToTheSimulationInWorldUnits) {
    // Creates the painter, which holds the mapping from pixels to world units; mouse events that
    // come earlier are dropped.
    frame->startSimulation();
    mouse(wxEVT_LEFT_DOWN, 300, 200, true);
    mouse(wxEVT_MOTION, 0, 0, true);
    mouse(wxEVT_MOTION, 50, 50, false);  // no left button: ignored
    mouse(wxEVT_LEFT_UP, 600, 400, false);
    // A press in the strip below the picture is still passed on and gives a negative height: (400
    // - 403) / 100 = -0.03.
    mouse(wxEVT_RIGHT_DOWN, 10, 403, false);
    mouse(wxEVT_RIGHT_UP, 10, 403, false);
    const auto calls = simulation.mouseCalls();
    struct Expected {
        const char* name;
        float x, y;
    };
    // World x is x / 100 and world y is (400 - y) / 100, as y grows upwards in the world: pixel
    // (300, 200) becomes (3, 2) and the top left corner (0, 4). Six events give five calls.
    const Expected expected[] = {{"leftButtonDown", 3.0f, 2.0f}, {"mouseMoved", 0.0f, 4.0f},
                                 {"leftButtonUp", 6.0f, 0.0f},   {"rightButtonDown", 0.1f, -0.03f},
                                 {"rightButtonUp", 0.1f, -0.03f}};
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_STREQ(calls[i].name, expected[i].name);
        EXPECT_FLOAT_EQ(calls[i].x, expected[i].x) << expected[i].name;
        EXPECT_FLOAT_EQ(calls[i].y, expected[i].y) << expected[i].name;
    }
}

// The view moves (wheel, middle drag, the View menu) and the mouse calls go
// through the same mapping as the picture at every step.
TEST_F(KorvanMainFrameTest, ZoomAndPanMoveThePictureAndTheMouseMappingTogether) {
    frame->startSimulation();
    // Presses and releases, so that no button stays held between checks. The release is the last
    // call recorded, which makes the press the last but one.
    const auto leftDownAt = [&](int x, int y) {
        mouse(wxEVT_LEFT_DOWN, x, y, true);
        mouse(wxEVT_LEFT_UP, x, y, false);
        return simulation.mouseCalls()[simulation.mouseCalls().size() - 2];
    };
    // One notch is a rotation of 120, equal to the wheel delta. Positive notches zoom in.
    const auto wheel = [&](int x, int y, int notches) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetPosition(wxPoint(x, y));
        event.m_wheelRotation = 120 * notches;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    // Checks both directions of the mapping: the pixel must give the expected world point, and the
    // painter must put that point back within one pixel of where the mouse was.
    const auto check = [&](const char* what, int x, int y, float worldX, float worldY) {
        const auto call = leftDownAt(x, y);
        const DCPainter& painter = *frame->getPainter();
        EXPECT_NEAR(call.x, worldX, 1e-3) << what;
        EXPECT_NEAR(call.y, worldY, 1e-3) << what;
        // The picture puts that world point on the same pixel, give or take the truncation.
        EXPECT_LE(std::abs(painter.deviceX(call.x) - x), 1) << what;
        EXPECT_LE(std::abs(painter.deviceY(call.y) - y), 1) << what;
    };
    check("start", 450, 120, 4.5f, 2.8f);
    EXPECT_EQ(frame->getPictureWidth(), 600);
    EXPECT_EQ(frame->getPictureHeight(), 400);

    wheel(450, 120, 2);  // about the pointer: the point under it stays
    // Each notch multiplies the scale by 1.25, so two give 100 * 1.25 * 1.25 = 156.25.
    EXPECT_FLOAT_EQ(frame->getPainter()->scale, 156.25f);
    check("zoomed in", 450, 120, 4.5f, 2.8f);
    // A unit is now 156.25 pixels and the mouse moves by whole ones, so the expected point is 156
    // / 156.25 = 0.9984 units to the right.
    check("zoomed in, one unit right", 450 + 156, 120, 4.5f + 156 / 156.25f, 2.8f);
    EXPECT_EQ(frame->getPictureWidth(), frame->GetClientSize().x) << "a moved view fills the window";

    mouse(wxEVT_MIDDLE_DOWN, 100, 100, false);
    // Built by hand because mouse() sets only the left button, and a pan needs the middle button
    // down on the motion event.
    wxMouseEvent drag(wxEVT_MOTION);
    drag.SetPosition(wxPoint(150, 80));
    drag.m_middleDown = true;
    drag.SetEventObject(frame);
    frame->ProcessWindowEvent(drag);
    mouse(wxEVT_MIDDLE_UP, 150, 80, false);
    check("panned", 500, 100, 4.5f, 2.8f);  // the picture moved by (50, -20)

    // The same two notches back, about the point where the pan left (4.5, 2.8). The scale returns
    // to 100 but the pan stays, so the view is not yet the starting one.
    wheel(500, 100, -2);
    EXPECT_FLOAT_EQ(frame->getPainter()->scale, 100.0f);
    check("zoomed back out", 500, 100, 4.5f, 2.8f);

    // Undoes the pan as well as any zoom. World height 0 is again at pixel row 400, the lower edge
    // of the picture.
    command(idActualSize);
    EXPECT_TRUE(frame->viewMapping().isStart());
    EXPECT_FLOAT_EQ(frame->getPainter()->originX, 0.0f);
    EXPECT_FLOAT_EQ(frame->getPainter()->originY, 400.0f);
    EXPECT_EQ(frame->getPictureWidth(), 600);
    EXPECT_EQ(frame->getPictureHeight(), 400);
    check("actual size", 450, 120, 4.5f, 2.8f);
}

TEST_F(KorvanMainFrameTest, ViewMenuChecksDebugViewsAndFitsTheArena) {
    frame->startSimulation();
    // Sends the check state in the event's int, as a click on a check item does. command() cannot
    // turn an item on, since it leaves that int at 0.
    const auto toggle = [&](int id, bool on) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    EXPECT_EQ(frame->debugViews(), DebugViews{});
    toggle(idViewBoxes, true);
    toggle(idViewMouse, true);
    // Compares the whole set, so turning on one view must not switch another.
    EXPECT_EQ(frame->debugViews(), (DebugViews{.boxes = true, .mouse = true}));
    toggle(idViewBoxes, false);
    EXPECT_EQ(frame->debugViews(), DebugViews{.mouse = true});

    toggle(idFitToWindow, true);
    const wxSize client = frame->GetClientSize();
    // The world is 6 by 4 units. The smaller ratio is the one at which both sides fit: a client
    // area of 600 by 405 gives 100 and 101.25, so the scale is 100.
    const double scale = std::min(client.x / 6.0, client.y / 4.0);
    EXPECT_NEAR(frame->getPainter()->scale, scale, 1e-3);
    EXPECT_EQ(frame->getPictureWidth(), client.x);
    // Fitted, the picture takes the full height of the client area, including the strip that
    // otherwise stays below it.
    EXPECT_EQ(frame->getPictureHeight(), client.y);
}

// A check item's key does what a click does: it moves the mark and the view
// follows, twice over, and a disabled item's key does nothing.
TEST_F(KorvanMainFrameTest, CheckItemKeysToggleTheirItemsAsAClickDoes) {
    frame->startSimulation();
    wxMenuBar* bar = frame->GetMenuBar();
    // Returns true when the window used the key up, false when it passed the key on.
    const auto press = [&](int code) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        return !event.GetSkipped();
    };
    struct Key {
        int code;
        int item;
        // A pointer to the member, so that one loop can read a different flag of DebugViews for
        // each row.
        bool DebugViews::*view;  // null: not a debug view
    };
    const Key keys[] = {
        {'1', idViewContacts, &DebugViews::contacts}, {'2', idViewForces, &DebugViews::forces},
        {'3', idViewBoxes, &DebugViews::boxes},       {'4', idViewSprings, &DebugViews::springs},
        {'5', idViewMouse, &DebugViews::mouse},       {'6', idViewSensors, &DebugViews::sensors},
        {'W', idFitToWindow, nullptr},                {'P', idReadout, nullptr},
    };
    for (const Key& k : keys) {
        // On comes first because the items start unchecked. The second press restores that, so
        // each row leaves the view as it found it for the next.
        for (const bool on : {true, false}) {
            ASSERT_TRUE(press(k.code)) << char(k.code);
            EXPECT_EQ(bar->IsChecked(k.item), on) << char(k.code);
            if (k.view) {
                EXPECT_EQ(frame->debugViews().*k.view, on) << char(k.code);
            }
            if (k.item == idReadout) {
                EXPECT_EQ(frame->readoutShown(), on);
            }
            if (k.item == idFitToWindow) {
                // Fitting widens the picture to the client area; the second press must bring back
                // the canvas width.
                EXPECT_EQ(frame->getPictureWidth(), on ? frame->GetClientSize().x : frame->getCanvasWidth());
            }
        }
    }
    EXPECT_EQ(frame->debugViews(), DebugViews{});

    bar->Enable(idViewBoxes, false);
    // The key of a disabled item is still used up and not passed on, though neither the mark nor
    // the view may change.
    EXPECT_TRUE(press('3'));
    EXPECT_FALSE(bar->IsChecked(idViewBoxes));
    EXPECT_FALSE(frame->debugViews().boxes);
}

// The "Figures" window offers the creatures for their inputs and keeps the
// choice while the creature is still there; none is chosen at first.
TEST_F(KorvanMainFrameTest, FiguresOfferEachCreatureForItsInputs) {
    frame->openFigures();
    FiguresFrame* figures = frame->figuresWindow();
    ASSERT_NE(figures, nullptr);
    // The list is found by its window name. The cast gives null both when there is no such window
    // and when it is not a wxChoice.
    auto* choice = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("inputs", figures));
    ASSERT_NE(choice, nullptr);
    // -1 stands for no creature chosen.
    EXPECT_EQ(figures->inputsCreature(), -1);
    figures->offerCreatures(3);
    // One entry more than there are creatures, because the first stands for none.
    EXPECT_EQ(choice->GetCount(), 4u);
    EXPECT_EQ(choice->GetString(3), "Creature 3");
    choice->SetSelection(2);
    // The labels count from 1 and inputsCreature() from 0, so entry 2, "Creature 2", is creature
    // 1.
    EXPECT_EQ(figures->inputsCreature(), 1);
    figures->offerCreatures(3);
    EXPECT_EQ(figures->inputsCreature(), 1) << "kept";
    figures->offerCreatures(2);
    EXPECT_EQ(figures->inputsCreature(), 1) << "creature 2 is still there";
    figures->offerCreatures(1);
    // With one creature left only number 0 exists. The choice falls back to none instead of moving
    // to another creature.
    EXPECT_EQ(figures->inputsCreature(), -1) << "creature 2 has gone";
    EXPECT_EQ(choice->GetCount(), 2u);
}

// While a button is held the window system reports the pointer far beyond the
// window; a body pulled towards such a point could cross a wall in one step.
TEST_F(KorvanMainFrameTest, DragsBeyondThePictureStopAtItsEdgeAndTheReleaseStillLetsGo) {
    frame->startSimulation();
    const wxSize client = frame->GetClientSize();
    struct Case {
        const char* what;
        wxEventType type;
        int x, y;
        bool leftDown;
        const char* call;  // nullptr: nothing reaches the simulation
        float worldX, worldY;
    };
    // Drags count up to and including the edge: (600, 400) arrives, x = 601 does not. A release
    // must always arrive, or the body would stay held, so outside the window it is moved to the
    // picture's edge: (900, 650) becomes pixel (600, 400), world (6, 0). Inside the window, even
    // in the strip, a release keeps its own position. The second press of a double click comes as
    // its own event type and has to count as a press.
    const Case cases[] = {
        {"press", wxEVT_LEFT_DOWN, 300, 300, true, "leftButtonDown", 3.0f, 1.0f},
        {"drag to the far corner of the picture", wxEVT_MOTION, 600, 400, true, "mouseMoved",
         6.0f, 0.0f},
        {"drag past the right edge", wxEVT_MOTION, 601, 300, true, nullptr, 0, 0},
        {"drag into the strip below the picture", wxEVT_MOTION, 300, 403, true, nullptr, 0, 0},
        {"drag far beyond the window", wxEVT_MOTION, 900, 650, true, nullptr, 0, 0},
        {"drag above and left of the window", wxEVT_MOTION, -40, -30, true, nullptr, 0, 0},
        {"release far beyond the window", wxEVT_LEFT_UP, 900, 650, false, "leftButtonUp", 6.0f,
         0.0f},
        {"quick second press: a double click", wxEVT_LEFT_DCLICK, 100, 100, true,
         "leftButtonDown", 1.0f, 3.0f},
        {"release beyond the left edge", wxEVT_LEFT_UP, -5, 100, false, "leftButtonUp", 0.0f,
         3.0f},
        {"right double click", wxEVT_RIGHT_DCLICK, 200, 100, false, "rightButtonDown", 2.0f,
         3.0f},
        {"right release above the window", wxEVT_RIGHT_UP, 200, -20, false, "rightButtonUp",
         2.0f, 4.0f},
        {"release in the strip, inside the window", wxEVT_LEFT_UP, 10, client.y - 1, false,
         "leftButtonUp", 0.1f, 4.0f - (client.y - 1) / 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is judged by the calls it adds, because the simulation keeps recording over the
        // whole table.
        const std::size_t before = simulation.mouseCalls().size();
        mouse(c.type, c.x, c.y, c.leftDown);
        const auto calls = simulation.mouseCalls();
        if (c.call == nullptr) {
            EXPECT_EQ(calls.size(), before);
            continue;
        }
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_STREQ(calls.back().name, c.call);
        EXPECT_NEAR(calls.back().x, c.worldX, 1e-5);
        EXPECT_NEAR(calls.back().y, c.worldY, 1e-5);
    }
}

TEST_F(KorvanMainFrameTest, MouseEventsBeforeThePainterExistsAreDropped) {
    // startSimulation() has not been called, so there is no mapping to world units yet and the
    // press has nowhere to go.
    mouse(wxEVT_LEFT_DOWN, 300, 200, true);
    EXPECT_TRUE(simulation.mouseCalls().empty());
}

TEST_F(KorvanMainFrameTest, RendersOnTheGuiThreadIntoTheBackBufferAndStatusBar) {
    frame->startSimulation();
    // Waits on counts and not on a fixed time, so a slow machine only takes longer; the 20,000 ms
    // are just the limit for giving up.
    ASSERT_TRUE(
        pumpEventsUntil([&] { return simulation.draws >= 5 && simulation.steps >= 5; }, 20000));
    EXPECT_FALSE(simulation.drawnOffGuiThread);
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Step: "));
    ASSERT_NE(frame->getPainter(), nullptr);
    EXPECT_FLOAT_EQ(frame->getPainter()->originY, 400.0f);
    EXPECT_FLOAT_EQ(frame->getPainter()->scale, 100.0f);
}

// Step by step the world changes only on the Step command, and the window
// draws it only then (or when the mouse or a new world changes the picture):
// an unchanged world is not drawn again frame after frame.
TEST_F(KorvanMainFrameTest, StepByStepStepsOnlyOnTheStepCommandAndDrawsOnlyWhatChanged) {
    frame->startSimulation();
    command(idStepByStep);
    pumpEventsFor(200);  // a step under way when the mode changed ends, and is drawn, here
    const int before = simulation.steps;
    const int drawsBefore = simulation.draws;
    // At 33 ms a frame this spans about twelve frames, time enough for a needless redraw to show.
    pumpEventsFor(400);
    EXPECT_EQ(simulation.steps, before);
    EXPECT_EQ(simulation.draws, drawsBefore) << "an unchanged world was drawn again";
    command(idStep);
    // The stepping thread takes it, so the window never waits for a step.
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.steps == before + 1; }, 5000));
    // The command only asks for the step. Taken on the GUI thread, a long step would freeze the
    // window.
    EXPECT_NE(simulation.lastStepThread, std::this_thread::get_id());
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.draws > drawsBefore; }, 5000)) << "the step was not drawn";
    // Gives a second step or a repeated picture time to turn up before the exact counts are
    // checked.
    pumpEventsFor(300);
    EXPECT_EQ(simulation.steps, before + 1);
    EXPECT_EQ(simulation.draws, drawsBefore + 1) << "one step, one picture";
    // The mouse changes what is drawn (a held body's pull) before any step.
    mouse(wxEVT_LEFT_DOWN, 300, 200, true);
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.draws > drawsBefore + 1; }, 5000))
        << "the mouse's change was not drawn";
}

// Minimised, the window asks for no pictures even while the world runs;
// restored, it draws the world as it is now.
TEST_F(KorvanMainFrameTest, AMinimisedWindowDrawsNothingAndDrawsAgainWhenRestored) {
    frame->startSimulation();
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.draws >= 2; }, 5000));
    // Only tells the frame's handler that it was minimised or restored; the real window keeps its
    // state, so the test does not depend on a window manager.
    const auto iconize = [&](bool iconized) {
        wxIconizeEvent event(frame->GetId(), iconized);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    iconize(true);
    pumpEventsFor(200);  // a picture asked for before ends here
    // Read only after the pause, so that a picture already under way is counted before and not
    // taken for a new one.
    const int draws = simulation.draws;
    const int steps = simulation.steps;
    pumpEventsFor(400);
    EXPECT_GT(simulation.steps, steps) << "the world stopped";
    EXPECT_EQ(simulation.draws, draws) << "a minimised window was drawn";
    iconize(false);
    EXPECT_TRUE(pumpEventsUntil([&] { return simulation.draws > draws; }, 5000)) << "not drawn when restored";
}

TEST_F(KorvanMainFrameTest, StepsDrawsAndMouseCallsNeverOverlap) {
    frame->startSimulation();
    command(idMaximumSpeed);
    // Mixes presses, drags, releases and step requests from the GUI thread with a thread stepping
    // at full speed. The short pumping lets pictures come in between as well. All positions lie
    // inside the picture, so the drags are passed on too.
    for (int i = 0; i < 100; ++i) {
        mouse(wxEVT_LEFT_DOWN, 100 + i, 100, true);
        mouse(wxEVT_MOTION, 120 + i, 100, true);
        mouse(wxEVT_LEFT_UP, 120 + i, 100, false);
        command(idStep);
        pumpEventsFor(3);
    }
    EXPECT_EQ(simulation.overlaps, 0);
    EXPECT_GT(simulation.draws, 0);
}

TEST_F(KorvanMainFrameTest, ReplacingTheSimulationBuildsItBetweenStepsAndRetiresTheOld) {
    // A local, so it is gone before TearDown runs; that is why this test deletes the frame itself
    // at the end.
    CountingSimulation next;
    frame->startSimulation();
    command(idMaximumSpeed);
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.steps >= 5; }, 20000));
    bool stepsDuringBuild = false;
    Simulation* previous = frame->replaceSimulation([&]() -> Simulation* {
        const int steps = simulation.steps;
        // Gives the stepping thread 30 ms in which it would step at maximum speed if it were not
        // held off while the builder runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stepsDuringBuild = simulation.steps != steps;
        return &next;
    });
    // The old simulation is handed back and not deleted: it belongs to the fixture and is still
    // read below.
    EXPECT_EQ(previous, &simulation);
    EXPECT_FALSE(stepsDuringBuild) << "the old simulation stepped while the new one was built";
    // Read once the replacement is complete; from here on neither count of the old simulation may
    // change while the new one runs.
    const int retired = simulation.steps;
    const int drawn = simulation.draws;
    ASSERT_TRUE(pumpEventsUntil([&] { return next.steps >= 5 && next.draws >= 2; }, 20000));
    EXPECT_EQ(simulation.steps, retired);
    EXPECT_EQ(simulation.draws, drawn);
    EXPECT_EQ(frame->getSimulation(), &next);
    EXPECT_EQ(frame->simulationThread().simulation, &next);
    delete frame;  // before next goes
    frame = nullptr;
}

TEST_F(KorvanMainFrameTest, WithItsRenderUnansweredTheThreadStepsOnAsksOnceAndStopsWithTheFrame) {
    // No events are pumped, so the GUI thread never answers the first render.
    // The thread must not wait for it, nor ask again while it is outstanding
    // (requests would pile up behind a busy GUI thread), and destroying the
    // frame must still return and stop the thread.
    frame->startSimulation();
    command(idMaximumSpeed);
    command(idFrames90);  // a frame boundary, and a chance to ask again, every 11 ms
    // About nine frame boundaries pass at 11 ms each, so a thread that asked at each of them would
    // have made far more than one request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SimulationThread& thread = frame->simulationThread();
    const int stepsBefore = simulation.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(simulation.steps, stepsBefore) << "the thread waited for its render";
    EXPECT_TRUE(thread.renderOutstanding());
    EXPECT_EQ(thread.rendersRequested(), 1u);
    EXPECT_EQ(simulation.draws, 1) << "drawn other than at the start";  // startSimulation's own picture
    // The request is still unanswered here, so the destructor must not wait for a picture that
    // only this same thread could draw. The reference to the thread is not used after this.
    delete frame;
    frame = nullptr;
    const int steps = simulation.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(simulation.steps, steps) << "the thread outlived the frame";
}

TEST_F(KorvanMainFrameTest, DestroyingAFrameWhoseThreadNeverRanReturns) {
    // The thread was not started, so the destructor must not wait for it to end.
    delete frame;
    frame = nullptr;
    EXPECT_EQ(simulation.steps, 0);
}

TEST_F(KorvanMainFrameTest, ClosingStopsTheThreadAndDestroysTheFrame) {
    frame->startSimulation();
    // A step owes 20 microseconds at factor 1000, so 200 ms at factor 0.1. The thread has to be
    // woken from that sleep or finish it before the frame can go.
    command(idSlowTime);  // the thread spends its time asleep in the schedule
    pumpEventsFor(300);
    // Becomes null when the window is destroyed, so the test can watch for that without touching a
    // deleted frame.
    wxWeakRef<KorvanMainFrame> alive(frame);
    frame->Close();
    // Close() does not delete a top-level window at once; wxWidgets does it later from the event
    // loop, so events must be pumped. If the wait fails, frame is still set and TearDown deletes
    // it.
    ASSERT_TRUE(pumpEventsUntil([&] { return !alive; }, 20000));
    frame = nullptr;
    const int steps = simulation.steps;
    // Longer than the 200 ms between two steps at this speed, so a thread that was still running
    // would show at least one more.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(simulation.steps, steps);
}

}  // namespace
