#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "scene/RunMeasures.h"
#include "scene/Scene.h"
#include "scene/TraceWriter.h"
#include "world/DebugDraw.h"

class Body;
class World;

// A world built from a scene and a seed, stepped a step at a time as the
// headless tool steps it: the scene's mouse events are applied before their
// steps, the trace is kept as text, and the measures follow every step. For a
// caller that steps in pieces and looks in between (a script); the same scene,
// seed and steps give the headless tool's trace, picture and measures byte for
// byte.
//
// Not thread-safe: no two of its operations may overlap. Different runs share
// nothing and may be stepped on different threads at once.
class SceneRun {
public:
    // The names of the solver's methods, as the headless tool's --solver takes them.
    static constexpr const char* solverNames = "fast, islands or literal";

    // Builds the scene with seed (1 to 4294967295). traceEvery 0 keeps no
    // trace; otherwise every traceEvery-th step is recorded, and the last step
    // taken always (as the headless tool records the last step of its run).
    // withMeasures: follow the measures from the start (they cost a step
    // several percent, so, as in the headless tool, only when asked for).
    SceneRun(Scene scene, unsigned int seed, std::uint64_t traceEvery, bool withMeasures);
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;
    ~SceneRun();

    // One step: the mouse events due before it, the step, the check that every
    // body's state is finite, the measures and the trace. Throws
    // std::runtime_error with the headless tool's message (divergenceMessage)
    // when a body's state is not finite; the step is then counted, and every
    // further step throws too.
    void step();

    // "step N: leaf body I (NAME) has a non-finite position or velocity; the
    // simulation diverged", or "" when every leaf body's state is finite.
    static std::string divergenceMessage(const World& world, std::uint64_t step);

    // Adds the bodies of extra (its other members are not used) after the
    // world's, built as the scene's own are. A creature may be added only
    // before the first step, since the trace and the measures follow the
    // creatures from the start: throws InputError, adding nothing, otherwise.
    void addBodies(const Scene& extra);

    // Sets the solver's method by its headless name; false, changing nothing,
    // for another name.
    bool setSolver(const std::string& name) { return setSolver(*built, name); }
    // The same for any world (the headless tool's --solver).
    static bool setSolver(World& world, const std::string& name);
    std::string solver() const;

    // The trace so far, lines and line breaks as in the headless tool's file;
    // empty without a trace.
    std::string trace() const;
    bool tracing() const { return every != 0; }
    // The 600 × 400 SVG picture of the world as it stands, the headless tool's
    // --svg with these debug views.
    // Drawing only reads the world, but goes through its non-const draw.
    std::string svg(const DebugViews& views);
    // The measures as the headless tool's --measures writes them; throws
    // std::logic_error for a run without them.
    std::string measuresJson() const;
    bool measuring() const { return runMeasures.has_value(); }
    // Only while measuring().
    const RunMeasures& measures() const { return *runMeasures; }

    World& world() { return *built; }
    const World& world() const { return *built; }
    const Scene& scene() const { return source; }
    unsigned int seed() const { return controllerSeed; }
    std::uint64_t steps() const { return stepsTaken; }
    // The scene's mouse events not yet applied.
    std::size_t pendingMouseEvents() const { return source.mouseEvents.size() - nextEvent; }
    // The place of a simple body in the world's leafBodies, -1 for none.
    long leafIndex(const Body* body) const;

private:
    Scene source;
    unsigned int controllerSeed;
    std::uint64_t every;
    std::unique_ptr<World> built;
    std::optional<TraceWriter> writer;
    std::optional<RunMeasures> runMeasures;
    std::unordered_map<const Body*, long> leafIndices;
    std::string recorded;     // the lines of the recorded steps
    std::string lastLine;     // the line of the last step when it is not recorded, once made
    bool lastLineMade = false;
    std::uint64_t stepsTaken = 0;
    std::size_t nextEvent = 0;
    std::string diverged;     // the message of the step that diverged; "" while all is finite

    void indexLeaves();
    // Makes lastLine while the world still stands as after the last step.
    void keepLastLine();
};
