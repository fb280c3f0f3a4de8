#include "headless/RunInterrupts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include "support/TempDirectory.h"

namespace {

using namespace std::chrono_literals;

struct StageCase {
    RunInterrupts::Stage stage;
    const char* message;
    std::chrono::milliseconds least;  // before the watcher may answer
    std::chrono::milliseconds most;   // by which it must have
};

// A run stuck in each stage (a blocked read, a long build, a long step, a long
// picture) is ended by the watcher, which removes the outputs' temporary files;
// only inside the steps does it first leave the loop a second to answer.
TEST(RunInterrupts, AStageThatDoesNotAnswerIsEndedWith130AndNothingLeft) {
    const StageCase cases[] = {
        {RunInterrupts::Stage::reading, "interrupted while reading the scene", 0ms, 1000ms},
        {RunInterrupts::Stage::building, "interrupted while building the world", 0ms, 1000ms},
        {RunInterrupts::Stage::stepping, "interrupted during a long step", 1000ms, 2000ms},
        {RunInterrupts::Stage::writing, "interrupted while writing the outputs", 0ms, 1000ms},
    };
    for (const StageCase& c : cases) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.message) + ", signal " + std::to_string(signal));
            TempDirectory dir;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EXIT(
                {
                    RunInterrupts interrupts(std::cerr);
                    std::optional<OutputFile> trace;
                    std::optional<OutputFile> svg;
                    interrupts.open(trace, dir.file("t.jsonl"));
                    interrupts.open(svg, dir.file("p.svg"));
                    interrupts.enter(c.stage);
                    std::raise(signal);
                    // Stuck: never polls, never returns.
                    for (;;) std::this_thread::sleep_for(10ms);
                },
                testing::ExitedWithCode(130),
                std::string("^") + c.message + "; nothing was written\n$");
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_GE(took, c.least);
            EXPECT_LT(took, c.most);
            EXPECT_TRUE(dir.entries().empty());
        }
    }
}

// A run that answers for itself ends as it chooses; the signal's old handler
// comes back afterwards.
TEST(RunInterrupts, TheRunAnswersBetweenStepsAndTheHandlersAreGivenBack) {
    TempDirectory dir;
    {
        RunInterrupts interrupts(std::cerr);
        EXPECT_FALSE(RunInterrupts::requested());
        interrupts.enter(RunInterrupts::Stage::stepping);
        std::raise(SIGHUP);
        EXPECT_TRUE(RunInterrupts::requested());
        interrupts.stopWatching();
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
}

}  // namespace
