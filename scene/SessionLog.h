#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/OutputFile.h"
#include "scene/Scene.h"
#include "scene/StepHooks.h"
#include "scene/TraceWriter.h"

class World;

// What happens around the steps of the world the window shows: the person's
// mouse events recorded with the step before which they reached the world,
// a recorded session's events replayed at their steps while the person's are
// ignored, and the headless tool's trace of the run. Every call except the
// set-up ones comes under the window's simulation lock (the StepHooks calls
// from whichever thread steps or forwards the mouse); a recording and a
// replay begin with a world at its start, so "step k" means the same as in a
// headless run of the scene.
class SessionLog : public StepHooks {
public:
    enum class Mode { plain, recording, replay };

    SessionLog() = default;
    // Closes the trace as it stands: detach first to end it with the last step.
    ~SessionLog() override = default;
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // Set-up: write the trace of each world to path, recording steps that are
    // multiples of every and the last one. Each world's trace goes to a
    // temporary file that replaces path when the trace is complete; a path
    // that is no regular file (a pipe, /dev/stdout) cannot be replaced and is
    // written straight. Throws InputError when the file cannot be written.
    void traceTo(const std::string& path, std::uint64_t every);
    // Called when the replay ends (from the stepping thread, under the lock).
    std::function<void()> onReplayEnded;
    // Called with the reason when the trace of a world cannot be written (a
    // full disk, a folder gone), from whichever thread wrote, under the lock.
    // That world's trace then stops: its temporary file is removed, and the
    // trace file keeps what it held (the previous world's trace, if any), so
    // that no file looks like a complete trace that is not one. Unset, the
    // reason goes to standard error.
    std::function<void(const std::string&)> onTraceFailed;

    // Under the lock, before world takes its first step: the log follows it
    // from now on. recording starts recording; replay replays scene's mouse
    // events (and lasts at least scene.steps steps). A trace of the previous
    // world is finished first.
    void attach(World& world, Mode mode, const Scene& scene);
    // Under the lock, before the world goes: finishes the trace of the current world.
    void detach();
    // Under the lock: ends a recording and returns the scene of the session,
    // scene plus seed, the events recorded and the steps taken. The world goes
    // on unrecorded; its trace ends here too, so that it covers the record.
    Scene stopRecording(const Scene& scene, unsigned int seed);
    // Under the lock: the person's mouse goes to the world again.
    void stopReplay();

    Mode mode() const { return current; }
    std::uint64_t stepsTaken() const { return steps; }

    void beforeStep() override;
    void afterStep() override;
    void personMouse(MouseAction action, float x, float y) override;

private:
    // One line of the trace; throws std::runtime_error when it cannot be written.
    void writeLine(std::uint64_t step);
    // Writes the trace's last line and puts the file in place.
    void finishTrace();
    // Ends the trace of this world after a write failed, and says why.
    void traceFailed(const std::string& reason);

    World* world = nullptr;
    Mode current = Mode::plain;
    std::uint64_t steps = 0;  // steps the world has taken
    std::vector<MouseEvent> recorded;
    std::vector<MouseEvent> replayed;
    std::size_t nextReplayed = 0;
    std::uint64_t replayUntil = 0;  // the replay lasts until this many steps have been taken

    std::string tracePath;
    std::uint64_t traceEvery = 1;
    std::unique_ptr<TraceWriter> writer;
    // A temporary file beside tracePath, renamed over it when the world's
    // trace is complete.
    std::unique_ptr<OutputFile> trace;
    // For a trace path that is no regular file (a pipe, a terminal,
    // /dev/stdout), which cannot be replaced whole: written straight to it.
    bool traceStreamed = false;
    std::unique_ptr<std::ofstream> stream;
    std::uint64_t lastTraced = 0;  // the step of the last line written
};
