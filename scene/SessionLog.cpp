/*
 * Follows one world at a time, feeding it mouse events and writing its trace around each step.
 * attach resets the counters for a new world, beforeStep and afterStep bracket every step, and
 * finishTrace closes the file. Throughout, steps counts finished steps, so steps + 1 is the number
 * of the coming one. A null writer means that no trace is being kept, which is how a failed trace
 * stops without stopping the world.
 */
#include "scene/SessionLog.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <iostream>

#include "scene/InputError.h"
#include "world/World.h"

void SessionLog::traceTo(const std::string& path, std::uint64_t every) {
    // Tried once here, so that a path that cannot be written is refused at
    // start rather than noticed at the first world.
    std::ofstream probe(path, std::ios::binary | std::ios::trunc);
    if (!probe) throw InputError("cannot write trace file \"" + path + "\": " + std::strerror(errno));
    tracePath = path;
    // afterStep divides by this, so 0 is taken as 1.
    traceEvery = every != 0 ? every : 1;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Asked after the probe, which has created a missing file by now; if the status cannot be
    // read, the path is treated as a regular file.
    traceStreamed = !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

void SessionLog::attach(World& next, Mode mode, const Scene& scene) {
    // Must run before the fields below change: it still needs the previous world's writer, step
    // count and last traced step.
    finishTrace();
    world = &next;
    current = mode;
    steps = 0;
    recorded.clear();
    replayed = mode == Mode::replay ? scene.mouseEvents : std::vector<MouseEvent>();
    nextReplayed = 0;
    replayUntil = mode == Mode::replay ? scene.steps.value_or(0) : 0;
    if (!tracePath.empty()) {
        lastTraced = 0;
        try {
            if (traceStreamed)
                stream = std::make_unique<std::ofstream>(tracePath, std::ios::binary | std::ios::trunc);
            else
                trace = std::make_unique<OutputFile>(tracePath);
            // Made after the output is open, so a writer implies that writeLine has somewhere to
            // write.
            writer = std::make_unique<TraceWriter>(next);
        } catch (const std::exception& e) {
            traceFailed(e.what());
        }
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
    recorded.clear();
    session.seed = seed;
    session.steps = steps;
    current = Mode::plain;
    finishTrace();
    return session;
}

void SessionLog::stopReplay() {
    // Events still waiting are never applied, since beforeStep looks at them only in replay mode,
    // and onReplayEnded is not called.
    if (current == Mode::replay) current = Mode::plain;
}

void SessionLog::beforeStep() {
    if (current == Mode::replay) {
        // After 4 steps, this applies the events with beforeStep 5 or less.
        while (nextReplayed < replayed.size() && replayed[nextReplayed].beforeStep <= steps + 1)
            applyMouseEvent(*world, replayed[nextReplayed++]);
    }
    // Kept before every step, since any step may turn out to be the trace's last.
    if (writer) writer->captureControllerOutputs();
}

void SessionLog::afterStep() {
    ++steps;
    if (writer && steps % traceEvery == 0) {
        try {
            writeLine(steps);
            lastTraced = steps;
        } catch (const std::exception& e) {
            traceFailed(e.what());
        }
    }
    // Both conditions are needed: with the last event before step 8 and replayUntil 20, the
    // person's mouse stays ignored until step 20 is done. The mode changes first, so the callback
    // already sees plain.
    if (current == Mode::replay && nextReplayed == replayed.size() && steps >= replayUntil) {
        current = Mode::plain;
        if (onReplayEnded) onReplayEnded();
    }
}

void SessionLog::personMouse(MouseAction action, float x, float y) {
    if (!world || current == Mode::replay) return;
    // An event arriving after 4 steps is stored with beforeStep 5, the point at which a replay
    // applies it.
    const MouseEvent event{steps + 1, action, x, y};
    applyMouseEvent(*world, event);
    if (current == Mode::recording) recorded.push_back(event);
}

void SessionLog::finishTrace() {
    if (!writer) return;
    try {
        // Like the headless tool's, the trace ends with the last step taken.
        if (steps > lastTraced) writeLine(steps);
        if (trace) trace->commit();
        // Buffered output may fail only when flushed, so the stream is checked here before the
        // trace counts as finished.
        if (stream && !stream->flush())
            throw std::runtime_error("cannot write \"" + tracePath + "\": " + std::strerror(errno));
    } catch (const std::exception& e) {
        traceFailed(e.what());
        // traceFailed has already released the writer and both outputs.
        return;
    }
    writer.reset();
    trace.reset();
    stream.reset();
}

void SessionLog::writeLine(std::uint64_t step) {
    const std::string line = writer->line(step) + '\n';
    if (trace) {
        trace->write(line);
        return;
    }
    if (!stream->write(line.data(), static_cast<std::streamsize>(line.size())))
        throw std::runtime_error("cannot write \"" + tracePath + "\": " + std::strerror(errno));
}

void SessionLog::traceFailed(const std::string& reason) {
    writer.reset();
    trace.reset();  // removes the temporary file
    stream.reset();
    if (onTraceFailed)
        onTraceFailed(reason);
    else
        std::cerr << reason << '\n';
}
