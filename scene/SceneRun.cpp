/*
 * Runs one world built from a scene and turns what happens in it into a trace, a picture and
 * measures. A step passes through mouse events, controller outputs, the world's own step, the
 * finite check, the measures and the trace, in that order. The scene kept in source grows together
 * with the world, so both describe the same bodies. A divergence is remembered and ends the run
 * for good.
 */
#include "scene/SceneRun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

#include "bodies/Body.h"
#include "draw/SvgPainter.h"
#include "dynamics/solver/ContactSolver.h"
#include "scene/InputError.h"
#include "world/World.h"

SceneRun::SceneRun(Scene scene, unsigned int seed, std::uint64_t traceEvery, bool withMeasures)
    : source(std::move(scene)), controllerSeed(seed), every(traceEvery) {
    // The world comes first, because the writer, the measures and the leaf index are all made from
    // it.
    built = source.build(controllerSeed);
    if (every != 0) writer.emplace(*built);
    if (withMeasures) runMeasures.emplace(*built);
    indexLeaves();
}

SceneRun::~SceneRun() = default;

// Reports only the first leaf body found with a bad value, by its place in leafBodies; the name in
// brackets is left out when it is empty.
std::string SceneRun::divergenceMessage(const World& world, std::uint64_t step) {
    for (std::size_t i = 0; i < world.leafBodies.size(); ++i) {
        const Body& b = *world.leafBodies[i];
        const double values[] = {b.position.x, b.position.y, b.angle,
                                 b.velocity.x, b.velocity.y, b.angularVelocity};
        for (const double v : values) {
            if (std::isfinite(v)) continue;
            return "step " + std::to_string(step) + ": leaf body " + std::to_string(i) +
                   (b.name.empty() ? std::string() : " (" + b.name + ")") +
                   " has a non-finite position or velocity; the simulation diverged";
        }
    }
    return {};
}

void SceneRun::step() {
    if (!diverged.empty()) throw std::runtime_error(diverged);
    // Steps count from 1, so an event with beforeStep 1 is applied before the world first moves.
    // The test is for equality, so the events must stand in ascending order of beforeStep.
    const std::uint64_t step = stepsTaken + 1;
    const std::vector<MouseEvent>& events = source.mouseEvents;
    while (nextEvent < events.size() && events[nextEvent].beforeStep == step)
        applyMouseEvent(*built, events[nextEvent++]);
    // The last step taken is recorded even off the beat, so the outputs its
    // control reads are kept before every step.
    if (writer) writer->captureControllerOutputs();
    built->step();
    stepsTaken = step;
    lastLineMade = false;
    // Checked before the measures and the trace, so that a non-finite state reaches neither.
    diverged = divergenceMessage(*built, step);
    if (!diverged.empty()) throw std::runtime_error(diverged);
    if (runMeasures) runMeasures->afterStep();
    // A writer exists only when every is not 0, so testing it first also guards the modulo.
    if (writer && step % every == 0) {
        recorded += writer->line(step);
        recorded += '\n';
    }
}

void SceneRun::keepLastLine() {
    if (!writer || lastLineMade || stepsTaken == 0 || stepsTaken % every == 0) return;
    lastLine = writer->line(stepsTaken);
    lastLine += '\n';
    lastLineMade = true;
}

void SceneRun::addBodies(const Scene& extra) {
    const bool creatures = std::any_of(extra.bodies.begin(), extra.bodies.end(), [](const BodyEntry& e) {
        return std::holds_alternative<CreatureEntry>(e);
    });
    if (creatures && stepsTaken > 0)
        throw InputError("a creature can be added only before the first step: the trace and the "
                         "measures follow every creature from the start");
    // Must come before the world changes: with every 10 and 23 steps taken, the line of step 23
    // has to show the world without the new bodies.
    keepLastLine();
    extra.addBodiesTo(*built, controllerSeed);
    // Keeps the scene text, and so the digest in measuresJson, in line with the enlarged world.
    source.bodies.insert(source.bodies.end(), extra.bodies.begin(), extra.bodies.end());
    if (creatures) {
        // Before the first step: both start afresh with the new creatures.
        if (writer) writer.emplace(*built);
        if (runMeasures) runMeasures.emplace(*built);
    }
    indexLeaves();
}

bool SceneRun::setSolver(World& world, const std::string& name) {
    if (name == "fast")
        world.solver->method = ContactSolver::Method::Groups;
    else if (name == "islands")
        world.solver->method = ContactSolver::Method::Islands;
    else if (name == "literal")
        world.solver->method = ContactSolver::Method::Literal;
    else
        return false;
    return true;
}

std::string SceneRun::solver() const {
    switch (built->solver->method) {
        case ContactSolver::Method::Literal: return "literal";
        case ContactSolver::Method::Islands: return "islands";
        case ContactSolver::Method::Groups: break;
    }
    return "fast";
}

std::string SceneRun::trace() const {
    // With every 10 after 23 steps, recorded holds steps 10 and 20, and the line of step 23 is
    // added to a copy only, so that further steps do not leave it in the middle of the trace.
    if (!writer || stepsTaken == 0 || stepsTaken % every == 0) return recorded;
    if (lastLineMade) return recorded + lastLine;
    std::string text = recorded;
    text += writer->line(stepsTaken);
    text += '\n';
    return text;
}

std::string SceneRun::svg(const DebugViews& views) {
    SvgPainter painter(600, 400, 0, 400, 100.0f);
    built->draw(painter);
    drawDebugViews(*built, painter, views);
    return painter.document();
}

std::string SceneRun::measuresJson() const {
    if (!runMeasures) throw std::logic_error("this run keeps no measures");
    return runMeasures->toJson(controllerSeed, RunMeasures::sceneDigest(source.toText()));
}

long SceneRun::leafIndex(const Body* body) const {
    const auto found = leafIndices.find(body);
    return found == leafIndices.end() ? -1 : found->second;
}

void SceneRun::indexLeaves() {
    // Rebuilt from scratch whenever bodies are added, since leafIndex answers from this map alone.
    leafIndices.clear();
    for (std::size_t i = 0; i < built->leafBodies.size(); ++i)
        leafIndices.emplace(built->leafBodies[i], static_cast<long>(i));
}
