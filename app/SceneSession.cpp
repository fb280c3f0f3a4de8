/*
 * Holds the scene and seed from which worlds are built, and follows a running world step by step
 * to record, replay and trace it. attach resets the step count, from which recorded events get
 * their step, replayed events their turn and trace lines their number. beforeStep and afterStep
 * must therefore enclose each step, and detach must come while the world still exists.
 */
#include "app/SceneSession.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include "headless/InputError.h"
#include "world/World.h"

SceneSession::SceneSession(unsigned int controllerSeed)
    : current(Scene::demoScene()), controllerSeed(controllerSeed != 0 ? controllerSeed : clockSeed()) {}

unsigned int SceneSession::clockSeed() {
    const auto seed = static_cast<unsigned int>(std::time(nullptr));
    return seed != 0 ? seed : 1;
}

void SceneSession::open(const std::string& path) {
    Scene next = Scene::fromFile(path);  // throws before anything changes
    current = std::move(next);
    scenePath = path;
    if (current.seed) controllerSeed = *current.seed;
}

std::unique_ptr<World> SceneSession::build() const { return current.build(controllerSeed); }

void SessionLog::traceTo(const std::string& path, std::uint64_t every) {
    // Tried once here, so that a path that cannot be written is refused at
    // start rather than noticed at the first world.
    std::ofstream probe(path, std::ios::binary | std::ios::trunc);
    if (!probe) throw InputError("cannot write trace file \"" + path + "\": " + std::strerror(errno));
    tracePath = path;
    traceEvery = every != 0 ? every : 1;
}

void SessionLog::attach(World& next, Mode mode, const Scene& scene) {
    // Comes before the reset of steps, which the old trace's last line still needs.
    finishTrace();
    world = &next;
    current = mode;
    steps = 0;
    recorded.clear();
    replayed = mode == Mode::replay ? scene.mouseEvents : std::vector<MouseEvent>();
    nextReplayed = 0;
    replayUntil = mode == Mode::replay ? scene.steps.value_or(0) : 0;
    if (!tracePath.empty()) {
        trace = std::make_unique<std::ofstream>(tracePath, std::ios::binary | std::ios::trunc);
        writer = std::make_unique<TraceWriter>(next);
        lastTraced = 0;
    }
}

void SessionLog::detach() {
    finishTrace();
    world = nullptr;
    current = Mode::plain;
}

Scene SessionLog::stopRecording(const Scene& scene, unsigned int seed) {
    Scene session = scene;
    session.mouseEvents = std::move(recorded);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    recorded.clear();
    session.seed = seed;
    session.steps = steps;
    current = Mode::plain;
    finishTrace();
    return session;
}

// Unlike a replay that runs out in afterStep, this does not call onReplayEnded.
void SessionLog::stopReplay() {
    if (current == Mode::replay) current = Mode::plain;
}

void SessionLog::beforeStep() {
    if (current == Mode::replay) {
        // With 4 steps taken, step 5 is next, so events marked 5 or lower go in now, in list
        // order.
        while (nextReplayed < replayed.size() && replayed[nextReplayed].beforeStep <= steps + 1)
            applyMouseEvent(*world, replayed[nextReplayed++]);
    }
    // Kept before every step, since any step may turn out to be the trace's last.
    if (writer) writer->captureControllerOutputs();
}

void SessionLog::afterStep() {
    ++steps;
    if (writer && steps % traceEvery == 0) {
        *trace << writer->line(steps) << '\n';
        lastTraced = steps;
    }
    // If the last event went in before step 40 and replayUntil is 100, the replay goes on to step
    // 100.
    if (current == Mode::replay && nextReplayed == replayed.size() && steps >= replayUntil) {
        // Set before the callback, so that it already finds the mode plain.
        current = Mode::plain;
        if (onReplayEnded) onReplayEnded();
    }
}

void SessionLog::personMouse(MouseAction action, float x, float y) {
    if (!world || current == Mode::replay) return;
    // After 7 steps the event is marked 8, and a replay applies it at the same point, before step
    // 8.
    const MouseEvent event{steps + 1, action, x, y};
    applyMouseEvent(*world, event);
    if (current == Mode::recording) recorded.push_back(event);
}

void SessionLog::finishTrace() {
    // Without a writer there is no trace or it is already finished, so detach after stopRecording
    // adds no second last line.
    if (!writer) return;
    // Like the headless tool's, the trace ends with the last step taken.
    if (steps > lastTraced) *trace << writer->line(steps) << '\n';
    // Flushed before the test, so that a failure of buffered output shows too.
    trace->flush();
    if (!*trace) std::cerr << "cannot write trace file \"" << tracePath << "\"\n";
    writer.reset();
    trace.reset();
}
