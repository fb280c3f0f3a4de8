// Signals at every stage of a real run: while the scene is read (from a FIFO
// that never gives it, or a large file), while the world steps, and while the
// outputs are written. Every one ends the run within a second with status
// 130, a message, and nothing left, wherever the output folder has gone.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/TempDirectory.h"
#include "tools/HeadlessProcess.h"

namespace {

using namespace std::chrono_literals;

const int signalsHandled[] = {SIGINT, SIGTERM, SIGHUP};

// Waits until the child catches SIGINT, SIGTERM and SIGHUP (its handlers are
// in place), as /proc tells; a signal sent earlier would simply kill it.
bool waitForHandlers(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            bool all = true;
            for (const int s : signalsHandled) all = all && (caught >> (s - 1) & 1u);
            if (all) return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The time from the signal to the end of the run, and its status.
struct Answer {
    int status;
    std::chrono::milliseconds took;
};

Answer signalAndWait(Child& child, int signal) {
    const auto sent = std::chrono::steady_clock::now();
    ::kill(child.pid, signal);
    const int status = child.wait(5s);
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - sent)};
}

// A scene in a FIFO whose writer is missing (the open waits) or stays silent
// after half a document (the read waits). SIGINT used to end the first with
// status 2, "Interrupted system call", and the second ignored every signal.
TEST(HeadlessSignals, ASceneFifoThatNeverGivesTheSceneAnswersEverySignal) {
    for (const bool writer : {false, true}) {
        for (const int signal : signalsHandled) {
            SCOPED_TRACE(std::string(writer ? "silent writer" : "no writer") + ", signal " +
                         std::to_string(signal));
            TempDirectory dir;
            const std::string fifo = dir.file("scene.json");
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // Read and write, so that opening does not wait for a reader.
            const int end = writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
            if (writer) {
                ASSERT_GE(end, 0);
                ASSERT_EQ(::write(end, "{\"bodies\": [", 12), 12);
            }
            Child child(dir, {"5", "--scene", fifo, "--trace", dir.file("t.jsonl")});
            ASSERT_GT(child.pid, 0);
            ASSERT_TRUE(waitForHandlers(child.pid));
            std::this_thread::sleep_for(100ms);  // into the open or the read
            const Answer answer = signalAndWait(child, signal);
            if (end >= 0) ::close(end);
            EXPECT_EQ(answer.status, 130);
            EXPECT_LT(answer.took, 1000ms);
            EXPECT_EQ(readText(child.err),
                      "interrupted while reading the scene; nothing was written\n");
            EXPECT_EQ(dir.entries(), std::set<std::string>{"scene.json"});
        }
    }
}

// 400,000 balls in 26 MB: reading, building and painting it take about a
// second. A run of 0 steps used to ignore the signal and write its outputs.
TEST(HeadlessSignals, ASignalWhileALargeSceneIsReadOrWrittenWritesNothing) {
    TempDirectory dir;
    dir.write("large.json", ballGridScene(400000));
    for (const auto delay : {100ms, 400ms}) {
        for (const int signal : signalsHandled) {
            SCOPED_TRACE("after " + std::to_string(delay.count()) + " ms, signal " +
                         std::to_string(signal));
            Child child(dir, {"0", "--seed", "1", "--scene", dir.file("large.json"), "--trace",
                              dir.file("t.jsonl"), "--svg", dir.file("p.svg"), "--measures",
                              dir.file("m.json")});
            ASSERT_GT(child.pid, 0);
            ASSERT_TRUE(waitForHandlers(child.pid));
            std::this_thread::sleep_for(delay);
            const Answer answer = signalAndWait(child, signal);
            EXPECT_EQ(answer.status, 130) << readText(child.err);
            EXPECT_LT(answer.took, 1000ms);
            EXPECT_TRUE(std::regex_match(
                readText(child.err),
                std::regex("interrupted (while (reading the scene|building the world|writing "
                           "the outputs)|after step 0); nothing was written\n")))
                << readText(child.err);
            EXPECT_EQ(dir.entries(), std::set<std::string>{"large.json"});
        }
    }
}

// Each signal between steps, as a closed terminal (SIGHUP) or a kill
// (SIGTERM) sends it: SIGHUP used to kill the run and leave its temporaries.
TEST(HeadlessSignals, EachSignalBetweenStepsEndsTheRunWith130) {
    for (const int signal : signalsHandled) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TempDirectory dir;
        Child child(dir, {"100000000", "--seed", "1", "--quiet", "--trace", dir.file("t.jsonl"),
                          "--svg", dir.file("p.svg")});
        ASSERT_GT(child.pid, 0);
        const auto started = std::chrono::steady_clock::now();
        while (dir.entries().size() < 2 && std::chrono::steady_clock::now() - started < 20s)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(dir.entries().size(), 2u);
        std::this_thread::sleep_for(100ms);
        const Answer answer = signalAndWait(child, signal);
        EXPECT_EQ(answer.status, 130);
        EXPECT_LT(answer.took, 1000ms);
        EXPECT_TRUE(std::regex_match(readText(child.err),
                                     std::regex("interrupted after step [0-9]+; nothing was written\n")))
            << readText(child.err);
        EXPECT_TRUE(dir.entries().empty());
    }
}

// The output folder renamed during the run: the temporary files are removed
// from where it went, whether the run is interrupted or completes (and then
// fails, for its folder is no longer where the paths say).
TEST(HeadlessSignals, OutputFolderMovedDuringTheRunKeepsNothing) {
    for (const bool interrupt : {true, false}) {
        SCOPED_TRACE(interrupt ? "interrupted" : "completed");
        TempDirectory dir;
        std::filesystem::create_directory(dir.file("out"));
        Child child(dir, {interrupt ? "100000000" : "40000", "--seed", "1", "--quiet", "--trace",
                          dir.file("out/t.jsonl"), "--svg", dir.file("out/p.svg")});
        ASSERT_GT(child.pid, 0);
        const auto started = std::chrono::steady_clock::now();
        while (std::distance(std::filesystem::directory_iterator(dir.file("out")),
                             std::filesystem::directory_iterator()) < 2 &&
               std::chrono::steady_clock::now() - started < 20s)
            std::this_thread::sleep_for(5ms);
        std::filesystem::rename(dir.file("out"), dir.file("moved"));
        if (interrupt) {
            EXPECT_EQ(signalAndWait(child, SIGINT).status, 130);
        } else {
            EXPECT_EQ(child.wait(60s), 1);
            EXPECT_EQ(readText(child.err),
                      "cannot write \"" + dir.file("out/t.jsonl") +
                          "\": its folder was moved or removed during the run\n");
        }
        EXPECT_EQ(dir.entries(), std::set<std::string>{"moved"});
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("moved")));
    }
}

}  // namespace
