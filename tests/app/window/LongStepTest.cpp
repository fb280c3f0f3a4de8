// A step that takes seconds (a dense pile) while the window is open: the
// window keeps its last picture, answers the person at once, says that a long
// step is under way, and hands the mouse's events to the world after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// Commands that change or record the world (open, restart, recording,
// capture) go through betweenSteps: during a long step they wait in line
// without holding up the window, the message says so, and they run in order
// as soon as the step ends, before any further step.
TEST(LongStep, CommandsWaitInLineAndRunBeforeTheNextStep) {
    SlowStepSimulation simulation;
    auto* frame = new KorvanMainFrame("Tok World", &simulation, 600, 400, 100);
    frame->Show(true);
    frame->startSimulation();
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.steps.load() > 2; }, 5000));
    // With no long step under way, a command runs at once.
    bool ranAtOnce = false;
    frame->betweenSteps([&] { ranAtOnce = true; }, "waits");
    EXPECT_TRUE(ranAtOnce);
    EXPECT_FALSE(frame->commandsWaiting());

    simulation.slowNext = true;
    ASSERT_TRUE(pumpEventsUntil([&] { return simulation.inSlowStep.load(); }, 5000));
    ASSERT_TRUE(pumpEventsUntil([&] { return frame->longStepUnderWay(); }, 2000));
    std::vector<int> ranAfterSteps;
    const Clock::time_point asked = Clock::now();
    frame->betweenSteps([&] { ranAfterSteps.push_back(simulation.steps.load()); }, "Restart waits for the step under way");
    frame->betweenSteps([&] { ranAfterSteps.push_back(-simulation.steps.load()); }, "Capture waits for the step under way");
    EXPECT_LT(secondsSince(asked), 0.75) << "a command waited for the step";
    EXPECT_TRUE(frame->commandsWaiting());
    EXPECT_TRUE(ranAfterSteps.empty());
    pumpEventsFor(100);
    const wxString message = frame->GetStatusBar()->GetStatusText(KorvanMainFrame::messageField);
    EXPECT_TRUE(message.Contains("Capture waits for the step under way")) << message;

    // The slow step is step number stepsBefore + 1; both commands run after
    // it and before the next, in the order asked.
    const int stepsBefore = simulation.steps.load();
    ASSERT_TRUE(pumpEventsUntil([&] { return ranAfterSteps.size() == 2; }, 10000));
    EXPECT_EQ(ranAfterSteps[0], stepsBefore + 1);
    EXPECT_EQ(ranAfterSteps[1], -(stepsBefore + 1));
    EXPECT_FALSE(frame->commandsWaiting());
    // And the steps go on afterwards.
    EXPECT_TRUE(pumpEventsUntil([&] { return simulation.steps.load() > stepsBefore + 3; }, 5000));
    delete frame;
}

}  // namespace
