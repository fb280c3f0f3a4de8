/*
 * Holds a scene together with the seed its worlds are built from; a file that fails to load
 * changes neither.
 */
#include "scene/SceneSession.h"

#include <ctime>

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
    // A file without a seed leaves the session's present one in force.
    if (current.seed) controllerSeed = *current.seed;
}

std::unique_ptr<World> SceneSession::build() const { return current.build(controllerSeed); }
