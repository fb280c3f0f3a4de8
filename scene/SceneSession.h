#pragma once

#include <memory>
#include <string>

#include "scene/Scene.h"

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
