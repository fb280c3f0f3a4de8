// A step that takes seconds (a dense pile) while the window is open: the
// window keeps its last picture, answers the person at once, says that a long
// step is under way, and hands the mouse's events to the world after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/statusbr.h>

#include "app/CountingSimulation.h"
#include "app/EventPump.h"
#include "app/window/Commands.h"
#include "app/window/KorvanMainFrame.h"

namespace {

// A counting simulation whose next step, once asked, takes four seconds.
class SlowStepSimulation : public CountingSimulation {
public:
    std::atomic<bool> slowNext{false};
    std::atomic<bool> inSlowStep{false};
    static constexpr auto slowStep = std::chrono::milliseconds(4000);

    void step() override {
        if (slowNext.exchange(false)) {
            inSlowStep = true;
            std::this_thread::sleep_for(slowStep);
            inSlowStep = false;
        }
        CountingSimulation::step();
    }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(LongStep, TheWindowAnswersAtOnceKeepsItsPictureAndSaysTheStepIsUnderWay) {
    SlowStepSimulation simulation;
    auto* frame = new KorvanMainFrame("Tok World", &simulation, 600, 400, 100);
    frame->Show(true);
    // The very first step is slow: the world is drawn before it.
    simulation.slowNext = true;
    frame->startSimulation();
    frame->showReadout(true);
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.inSlowStep.load(); }, 5000));
    const int draws = simulation.draws;
    EXPECT_GE(draws, 1) << "no picture before the first step";
    // While the step runs, the window's own work (pictures asked for, the
    // read-out's samples, a debug view's item, a press of the mouse) never
    // holds it up for long: every round of its events ends quickly.
    double longestRound = 0.0;
    bool toggled = false;
    bool pressed = false;
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < 1.5) {
        const Clock::time_point round = Clock::now();
        if (!toggled && secondsSince(start) > 0.5) {
            wxCommandEvent view(wxEVT_MENU, idViewContacts);
            view.SetInt(1);
            frame->ProcessWindowEvent(view);
            toggled = true;
        } else if (!pressed && secondsSince(start) > 0.7) {
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.SetPosition(wxPoint(300, 200));
            press.m_leftDown = true;
            press.SetEventObject(frame);
            frame->ProcessWindowEvent(press);
            pressed = true;
        }
        pumpEventsFor(20);
        longestRound = std::max(longestRound, secondsSince(round));
    }
    ASSERT_TRUE(simulation.inSlowStep) << "the step ended before the window was tried";
    EXPECT_LT(longestRound, 0.75) << "the window waited for the step";
    EXPECT_TRUE(frame->debugViews().contacts);
    EXPECT_EQ(simulation.draws, draws) << "drawn in the middle of a step";
    EXPECT_TRUE(simulation.mouseCalls().empty()) << "the press reached the world during the step";
    const wxString readout = frame->GetStatusBar()->GetStatusText(KorvanMainFrame::messageField);
    EXPECT_TRUE(readout.StartsWith("a long step is under way")) << readout;

    // After the step: the press reaches the world, and a new picture comes.
    ASSERT_TRUE(pumpEventsUntil([&] { return !simulation.inSlowStep && simulation.draws > draws; }, 10000));
    ASSERT_TRUE(pumpEventsUntil([&] { return !simulation.mouseCalls().empty(); }, 5000));
    EXPECT_STREQ(simulation.mouseCalls().front().name, "leftButtonDown");
    EXPECT_TRUE(pumpEventsUntil(
        [&] {
            return frame->GetStatusBar()->GetStatusText(KorvanMainFrame::messageField).Contains("steps/s");
        },
        5000))
        << "the read-out did not come back";
    delete frame;
}

}  // namespace
