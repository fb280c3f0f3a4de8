#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StepHooks.h"
#include "headless/Scene.h"
#include "headless/TraceWriter.h"

class World;

// What the window runs: a scene, from a scene file or the demo scene, and the
// seed of its creatures' controllers. Building it again gives the same world,
// so a restart repeats the run up to the person's mouse; the headless tool,
// given the same file and seed, builds the same world too.
//
// Not thread-safe; the application uses it on the GUI thread.
class SceneSession {
public:
    // The demo scene with controllerSeed, which must not be 0 (0 would let
    // the controllers take the clock and hide the seed).
    explicit SceneSession(unsigned int controllerSeed);

    // A seed from the clock in seconds, never 0: what the headless tool uses
    // when no seed is given.
    static unsigned int clockSeed();

    // Reads and checks the scene file and makes it the session's scene, and
    // the file's seed, when it gives one, the session's seed. Throws
    // InputError with the headless tool's message for a bad file, and then
    // leaves the session as it was.
    void open(const std::string& path);

    // A new world holding the scene from its start.
    std::unique_ptr<World> build() const;

    const Scene& scene() const { return current; }
    const std::string& path() const { return scenePath; }  // empty for the demo scene
    unsigned int seed() const { return controllerSeed; }
    // seed must not be 0.
    void setSeed(unsigned int seed) { controllerSeed = seed; }

private:
    Scene current;
    std::string scenePath;
    unsigned int controllerSeed;
};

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

    // Set-up: write the trace of each world to path (truncated with every new
    // world), recording steps that are multiples of every and the last one.
    // Throws InputError when the file cannot be written.
    void traceTo(const std::string& path, std::uint64_t every);
    // Called when the replay ends (from the stepping thread, under the lock).
    std::function<void()> onReplayEnded;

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
    void finishTrace();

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
    std::unique_ptr<std::ofstream> trace;
    std::uint64_t lastTraced = 0;  // the step of the last line written
};
