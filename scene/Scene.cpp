/*
 * Turns the checked entries of a scene into live bodies in a world. build makes the demo world or
 * an empty one, then addBodiesTo visits each entry with a BodyBuilder and adds the result in list
 * order. The builder borrows the time step and the random generator from the target world, so the
 * world must exist first. Mouse events take no part in building; applyMouseEvent passes them on
 * one at a time.
 */
#include "scene/Scene.h"

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "draw/Colour.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/Creature.h"
#include "scene/ControllerFile.h"
#include "world/DemoWorld.h"
#include "world/World.h"

namespace {

// Builds one body on the heap; the world takes ownership in addBody.
struct BodyBuilder {
    unsigned int controllerSeed;
    double stepSeconds;  // the world's time step
    RandomGenerator& generator;  // the world's, for its creatures' random controllers

    Body* operator()(const BallEntry& s) const {
        // Without sensors the defaults apply, with a count of 0.
        const SensorEntry sensors = s.sensors.value_or(SensorEntry{});
        return new Ball(s.radius, s.x, s.y, "ball", sensors.count, sensors.phase,
                        sensors.fullScale, blackColour, transparentColour);
    }
    Body* operator()(const CapsuleEntry& s) const {
        return new Capsule(s.halfLength, s.radius, s.x, s.y, s.angle, "capsule", 0, 0, 0.5,
                           blackColour, transparentColour);
    }
    Body* operator()(const BorderEntry& s) const {
        return new Border(s.x, s.y, s.nx, s.ny, "border");
    }
    Body* operator()(const CreatureEntry& s) const {
        CreatureSensors sensors;
        if (s.sensors) sensors = {s.sensors->count, s.sensors->phase, s.sensors->fullScale};
        // The random controller is made (and the world's generator reseeded)
        // for every creature, as always; another controller replaces it afterwards.
        auto creature = std::make_unique<Creature>(s.x, s.y, controllerSeed, sensors, generator);
        if (s.controller) ControllerFile::apply(*s.controller, *creature, stepSeconds);
        // Until this release the unique_ptr owns the creature, so an exception while the
        // controller is applied would still delete it.
        return creature.release();
    }
    Body* operator()(const CompoundEntry& s) const {
        auto* compound = new CompoundBody();
        // All balls are made before the first spring, because springs name their ends by index
        // into members. The indices are used unchecked here; SceneReader has already limited them
        // to the member count.
        for (const BallEntry& m : s.members) compound->members.push_back((*this)(m));
        compound->springs.reserve(s.springs.size());
        for (const SpringEntry& spring : s.springs)
            compound->springs.emplace_back(*compound->members[spring.a],
                                           *compound->members[spring.b], spring.restLength,
                                           spring.stiffness);
        return compound;
    }
};

}  // namespace

void applyMouseEvent(World& world, const MouseEvent& event) {
    switch (event.action) {
        case MouseAction::leftDown: world.leftButtonDown(event.x, event.y); break;
        case MouseAction::move: world.mouseMoved(event.x, event.y); break;
        case MouseAction::leftUp: world.leftButtonUp(event.x, event.y); break;
        case MouseAction::rightDown: world.rightButtonDown(event.x, event.y); break;
        case MouseAction::rightUp: world.rightButtonUp(event.x, event.y); break;
    }
}

Scene Scene::demoScene() {
    Scene scene;
    scene.demo = true;
    return scene;
}

std::unique_ptr<World> Scene::build(unsigned int controllerSeed) const {
    std::unique_ptr<World> world =
        demo ? std::make_unique<DemoWorld>(controllerSeed) : std::make_unique<World>();
    // The scene's own bodies come after those the demo world already holds.
    addBodiesTo(*world, controllerSeed);
    return world;
}

void Scene::addBodiesTo(World& world, unsigned int controllerSeed) const {
    const BodyBuilder builder{controllerSeed, world.dt, world.random};
    // visit picks the overload for the type the entry holds, so a new alternative in BodyEntry
    // needs its own overload in BodyBuilder before this compiles.
    for (const BodyEntry& entry : bodies) world.addBody(std::visit(builder, entry));
}
