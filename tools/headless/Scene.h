#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class World;

// What a scene file describes, checked and ready to build. Lengths in world
// units, angles in radians, y up.
struct BallEntry {
    double radius;
    double x;
    double y;
};

struct CapsuleEntry {
    double halfLength;
    double radius;
    double x;
    double y;
    double angle;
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
};

struct CreatureEntry {
    double x;  // centre of the ring
    double y;
};

struct SpringEntry {
    std::size_t a;  // member indices, different and in range
    std::size_t b;
    double restLength;
    double stiffness;
};

struct CompoundEntry {
    std::vector<BallEntry> members;
    std::vector<SpringEntry> springs;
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
    // Reads and checks a scene file. Throws InputError naming the file and the
    // place (line and column, or the JSON path of the bad value) and what was expected.
    static Scene fromFile(const std::string& path);
    // The same for text already read; fileName is used in messages only.
    static Scene fromText(const std::string& text, const std::string& fileName);
    // The scene as a file's text, which fromText reads back to an equal scene:
    // numbers in their shortest exact form, optional members only when set.
    std::string toText() const;

    // A new world holding the scene. Every creature's controller is seeded with
    // controllerSeed (0 would mean the clock).
    std::unique_ptr<World> build(unsigned int controllerSeed) const;
};
