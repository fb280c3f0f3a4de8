#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "scene/ControllerEntry.h"

class World;

// Touch sensors on a ball, or alike on every ball of a creature: how many
// (0 to 64), where sensor 0's arc begins in the ball's frame (radians), and
// the contact force that reads as 1.0.
struct SensorEntry {
    int count = 0;
    double phase = 0.0;
    double fullScale = 0.5;

    bool operator==(const SensorEntry&) const = default;
};

// What a scene file describes, checked and ready to build. Lengths in world
// units, angles in radians, y up.
struct BallEntry {
    double radius;
    double x;
    double y;
    std::optional<SensorEntry> sensors;  // none when unset; never set on a compound's member

    bool operator==(const BallEntry&) const = default;
};

struct CapsuleEntry {
    double halfLength;
    double radius;
    double x;
    double y;
    double angle;

    bool operator==(const CapsuleEntry&) const = default;
};

struct BorderEntry {
    double x;  // a point on the wall line
    double y;
    double nx;  // unit normal towards the open side (normalised when read)
    double ny;
    // The normal as the file gave it, so that a scene written back reads in
    // to the same unit normal (normalising twice can change the last bit).
    double givenNx;
    double givenNy;

    bool operator==(const BorderEntry&) const = default;
};

struct CreatureEntry {
    double x;  // centre of the ring
    double y;
    std::optional<SensorEntry> sensors;  // on every ball of the ring; none when unset
    // Checked for these sensors; unset: the random controller seeded with the
    // run's seed, as for the demo's creatures.
    std::optional<ControllerEntry> controller;

    bool operator==(const CreatureEntry&) const = default;
};

struct SpringEntry {
    std::size_t a;  // member indices, different and in range
    std::size_t b;
    double restLength;
    double stiffness;

    bool operator==(const SpringEntry&) const = default;
};

struct CompoundEntry {
    std::vector<BallEntry> members;
    std::vector<SpringEntry> springs;

    bool operator==(const CompoundEntry&) const = default;
};

using BodyEntry = std::variant<BallEntry, CapsuleEntry, BorderEntry, CreatureEntry, CompoundEntry>;

// The mouse operations of the world: the left button grabs and lets go, the
// right button only moves the cursor (and with it the pull on a held body).
enum class MouseAction { leftDown, move, leftUp, rightDown, rightUp };

// A mouse event at world (x, y), applied just before the world takes step
// number beforeStep (steps count from 1).
struct MouseEvent {
    std::uint64_t beforeStep;
    MouseAction action;
    float x;
    float y;

    bool operator==(const MouseEvent&) const = default;
};

// Hands the event to the world's mouse operations, as the window would.
void applyMouseEvent(World& world, const MouseEvent& event);

// A scene: optionally the demo scene, then further bodies in the order they are
// added to the world, and the scripted mouse events in step order. A recorded
// session also gives the seed it ran with and the steps it took.
class Scene {
public:
    bool demo = false;
    std::vector<BodyEntry> bodies;
    std::vector<MouseEvent> mouseEvents;  // beforeStep never decreases
    std::optional<unsigned int> seed;     // 1 to 4294967295 when given
    std::optional<std::uint64_t> steps;   // the length of the recorded run, when given

    // The demo scene and nothing else.
    static Scene demoScene();
    // Reading (fromFile, fromText) is defined beside SceneReader, writing
    // (toText) beside SceneWriter: they depend on the scene, not it on them.
    // The largest scene file read, in bytes (256 MiB): a scene far larger than
    // any that runs at a usable speed, bounded so that a name like a pipe that
    // never ends cannot fill the memory.
    static constexpr std::size_t maxFileBytes = 256u * 1024u * 1024u;

    // Reads and checks a scene file. Throws InputError naming the file and the
    // place (line and column, or the JSON path of the bad value) and what was expected.
    // A controller file named by a relative path is looked for in the scene
    // file's folder. A file larger than maxFileBytes, a folder and a device
    // are refused; a pipe is read up to maxFileBytes.
    static Scene fromFile(const std::string& path);
    // The same for text already read; fileName is used in messages and its
    // folder to find controller files named by relative paths.
    static Scene fromText(const std::string& text, const std::string& fileName);
    // The scene as a file's text, which fromText reads back to an equal scene:
    // numbers in a short form that reads back exactly, optional members only
    // when set, controllers inline (what their files held), so the text
    // stands alone.
    std::string toText() const;

    // A new world holding the scene. Every creature's random controller is
    // seeded with controllerSeed (0 would mean the clock), a creature that
    // another controller then drives included: the Creature constructor
    // always makes one, and reseeds the world's generator as it does.
    std::unique_ptr<World> build(unsigned int controllerSeed) const;
    // Adds the scene's bodies (not the demo's) to world after those it has,
    // built as build builds them; the mouse events, seed and steps are not used.
    void addBodiesTo(World& world, unsigned int controllerSeed) const;

    bool operator==(const Scene&) const = default;
};
