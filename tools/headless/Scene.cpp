/*
 * Turns scene text into a checked Scene, a Scene into a World, and a Scene back into text. Input
 * passes from readFile() through JsonReader to SceneReader, which stops at the first bad value
 * with an InputError, so build() can use indices and sizes without checking them again. Body
 * entries are variants, and std::visit picks the matching overload in BodyBuilder or BodyWriter.
 * Reader and writer share key and action names, so a change to the format has to be made in both.
 */
#include "headless/Scene.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Vec2.h"
#include "draw/Colour.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/Creature.h"
#include "headless/InputError.h"
#include "headless/JsonReader.h"
#include "world/DemoWorld.h"
#include "world/World.h"

namespace {

using json = nlohmann::json;

// What a number must be. Positions, sizes and angles are bounded so that a
// scene cannot ask for what the simulation cannot represent: a radius so small
// that its mass underflows to 0, a body beyond the walls' reach (their extents
// end 10,000,000 units out), or a cursor so far away that the dragged body's
// speed overflows. The bounds are far beyond any sensible scene.
enum class Range { any, coordinate, size, angle, nonNegative, length };

constexpr double coordinateLimit = 1e6;  // world units, either way from the origin
constexpr double smallestSize = 1e-4;    // world units: radii and half-lengths
constexpr double largestSize = 1e3;
constexpr double angleLimit = 1e6;  // radians, either way

// The limits in these texts repeat the constants above and the tests in inRange(), so all three
// must change together.
const char* expectation(Range range) {
    switch (range) {
        case Range::coordinate: return "a number from -1000000 to 1000000";
        case Range::size: return "a number from 0.0001 to 1000";
        case Range::angle: return "an angle from -1000000 to 1000000";
        case Range::nonNegative: return "a number not below 0";
        case Range::length: return "a number from 0 to 1000000";
        case Range::any: break;
    }
    return "a number";
}

// Both ends of a bounded range are accepted: a size of exactly 0.0001 passes, 0.00009 does not.
bool inRange(double x, Range range) {
    switch (range) {
        case Range::coordinate: return x >= -coordinateLimit && x <= coordinateLimit;
        case Range::size: return x >= smallestSize && x <= largestSize;
        case Range::angle: return x >= -angleLimit && x <= angleLimit;
        case Range::nonNegative: return x >= 0.0;
        case Range::length: return x >= 0.0 && x <= coordinateLimit;
        case Range::any: break;
    }
    return true;
}

// Checks a parsed scene document and turns it into a Scene. Every failure names
// the JSON path of the offending value.
class SceneReader {
public:
    explicit SceneReader(std::string fileName) : fileName(std::move(fileName)) {}

    // Every top-level key is optional, and one that is absent leaves the Scene's own default in
    // place. Unknown keys are rejected first, so a misspelt name is reported before any value is
    // looked at.
    Scene read(const json& root) {
        Scene scene;
        if (!root.is_object()) fail("top level", "got " + describe(root) + "; expected an object");
        checkKeys(root, "", {"demo", "bodies", "mouse", "seed", "steps"});
        if (root.contains("demo")) {
            const json& demo = root["demo"];
            if (!demo.is_boolean())
                fail("/demo", "got " + describe(demo) + "; expected true or false");
            scene.demo = demo.get<bool>();
        }
        if (root.contains("bodies")) {
            const json& bodies = array(root["bodies"], "/bodies");
            for (std::size_t i = 0; i < bodies.size(); ++i)
                scene.bodies.push_back(body(bodies[i], "/bodies/" + std::to_string(i)));
        }
        if (root.contains("mouse")) {
            const json& events = array(root["mouse"], "/mouse");
            for (std::size_t i = 0; i < events.size(); ++i) {
                const std::string path = "/mouse/" + std::to_string(i);
                MouseEvent event = mouseEvent(events[i], path);
                // Events may share a step but may not go back. Steps 5, 5, 9 are accepted; a
                // following 8 fails, with the path of its beforeStep.
                if (!scene.mouseEvents.empty() &&
                    event.beforeStep < scene.mouseEvents.back().beforeStep) {
                    fail(path + "/beforeStep",
                         std::to_string(event.beforeStep) + " comes before the previous event's " +
                             std::to_string(scene.mouseEvents.back().beforeStep) +
                             "; expected events in step order");
                }
                scene.mouseEvents.push_back(event);
            }
        }
        // The upper limit of UINT32_MAX is what makes the narrowing cast lossless. A seed of 0 is
        // refused, and without the key the seed stays unset.
        if (root.contains("seed"))
            scene.seed = static_cast<unsigned int>(
                integer(root, "", "seed", 1, UINT32_MAX, "a seed from 1 to 4294967295"));
        if (root.contains("steps"))
            scene.steps = integer(root, "", "steps", 0, UINT64_MAX, "a whole number of steps");
        return scene;
    }

private:
    std::string fileName;

    // Being noreturn, this lets callers use a value straight after its check, with no else branch.
    [[noreturn]] void fail(const std::string& place, const std::string& problem) const {
        throw InputError(fileName + ": " + place + ": " + problem);
    }

    // Objects and arrays are only named, as their full text could swamp the message. Other values
    // are shown as JSON, so a string appears quoted and escaped and 1.5 appears as itself.
    static std::string describe(const json& value) {
        switch (value.type()) {
            case json::value_t::null: return "null";
            case json::value_t::object: return "an object";
            case json::value_t::array: return "an array";
            case json::value_t::string: return "the string " + value.dump();
            default: return value.dump();
        }
    }

    // A JSON pointer token: "~" and "/" in keys are escaped.
    static std::string child(const std::string& path, const std::string& key) {
        // The library's pointer type does the escaping. Key "a/b" under "/bodies/0" gives
        // "/bodies/0/a~1b". Array indices need no escaping, so callers append those directly.
        json::json_pointer pointer;
        pointer /= key;
        return path + pointer.to_string();
    }

    static std::string quotedList(std::initializer_list<const char*> names) {
        std::string list;
        for (const char* name : names) {
            if (!list.empty()) list += ", ";
            list += std::string("\"") + name + "\"";
        }
        return list;
    }

    // A misspelt key would otherwise be ignored silently and its value defaulted.
    void checkKeys(const json& object, const std::string& path,
                   std::initializer_list<const char*> allowed) const {
        // The value must already be known to be an object. The check stops at the first key that
        // is not in the allowed list.
        for (const auto& item : object.items()) {
            bool known = false;
            for (const char* name : allowed) known = known || item.key() == name;
            if (!known)
                fail(child(path, item.key()),
                     "unknown key; expected one of " + quotedList(allowed));
        }
    }

    // Returns its argument, so a check can be wrapped around an expression. The result refers into
    // the parsed document and is valid only as long as that is.
    const json& array(const json& value, const std::string& path) const {
        if (!value.is_array()) fail(path, "got " + describe(value) + "; expected an array");
        return value;
    }

    const json& object(const json& value, const std::string& path) const {
        if (!value.is_object()) fail(path, "got " + describe(value) + "; expected an object");
        return value;
    }

    const json& member(const json& object, const std::string& path, const char* key,
                       const std::string& expected) const {
        // The test has to come first: on a const object, operator[] does not insert a missing key,
        // and using it with one is undefined.
        if (!object.contains(key)) fail(child(path, key), "missing; expected " + expected);
        return object[key];
    }

    double number(const json& object, const std::string& path, const char* key,
                  Range range = Range::any) const {
        const json& value = member(object, path, key, expectation(range));
        // The type is tested before get<double>(), which would throw a library exception on a
        // string, without the file name or path. Whole numbers are accepted too, so a radius of 2
        // reads as 2.0.
        const bool ok = value.is_number() && inRange(value.get<double>(), range);
        const double x = ok ? value.get<double>() : 0.0;
        if (!ok)
            fail(child(path, key), "got " + describe(value) + "; expected " + expectation(range));
        return x;
    }

    std::uint64_t integer(const json& object, const std::string& path, const char* key,
                          std::uint64_t lowest, std::uint64_t highest,
                          const std::string& expected) const {
        const json& value = member(object, path, key, expected);
        // The parser stores whole numbers from 0 up as unsigned, so this one test refuses -1, 2.5
        // and also 3.0, which is stored as a floating-point number. It must precede the
        // comparisons, which read the value as unsigned.
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() < lowest ||
            value.get<std::uint64_t>() > highest)
            fail(child(path, key), "got " + describe(value) + "; expected " + expected);
        return value.get<std::uint64_t>();
    }

    // The caller supplies the allowed keys because a ball occurs in two places: in the body list
    // it carries a "type", inside a compound it must not.
    BallEntry ball(const json& value, const std::string& path,
                   std::initializer_list<const char*> keys) const {
        object(value, path);
        checkKeys(value, path, keys);
        // Braced initialisers run from left to right, so with several bad values the radius is
        // reported first.
        return {number(value, path, "radius", Range::size),
                number(value, path, "x", Range::coordinate),
                number(value, path, "y", Range::coordinate)};
    }

    BodyEntry body(const json& value, const std::string& path) const {
        object(value, path);
        const char* typeExpectation =
            "one of \"ball\", \"capsule\", \"border\", \"creature\", \"compound\"";
        const json& type = member(value, path, "type", typeExpectation);
        // A type that is not a string becomes an empty name, which matches none of the branches
        // and reaches the two failures at the end.
        const std::string name = type.is_string() ? type.get<std::string>() : std::string();

        if (name == "ball") return ball(value, path, {"type", "radius", "x", "y"});
        if (name == "capsule") {
            checkKeys(value, path, {"type", "halfLength", "radius", "x", "y", "angle"});
            return CapsuleEntry{number(value, path, "halfLength", Range::size),
                                number(value, path, "radius", Range::size),
                                number(value, path, "x", Range::coordinate),
                                number(value, path, "y", Range::coordinate),
                                number(value, path, "angle", Range::angle)};
        }
        if (name == "border") {
            checkKeys(value, path, {"type", "x", "y", "nx", "ny"});
            // No range is given for the components because only their direction counts; the length
            // is divided out below.
            const double nx = number(value, path, "nx");
            const double ny = number(value, path, "ny");
            BorderEntry border{number(value, path, "x", Range::coordinate),
                               number(value, path, "y", Range::coordinate), nx, ny, nx, ny};
            // The wall tests take the normal's dot product as a distance, so it must
            // be a unit vector; a direction is all the user has to give.
            const double length = Vec2(border.nx, border.ny).length();
            // Must come before the divisions. For (3, 4) the length is 5 and the stored normal
            // (0.6, 0.8), while givenNx and givenNy keep 3 and 4 for toText().
            if (length == 0.0)
                fail(path,
                     "the wall normal (nx, ny) is (0, 0); expected a vector of non-zero length");
            border.nx /= length;
            border.ny /= length;
            return border;
        }
        if (name == "creature") {
            checkKeys(value, path, {"type", "x", "y"});
            return CreatureEntry{number(value, path, "x", Range::coordinate),
                                 number(value, path, "y", Range::coordinate)};
        }
        if (name == "compound") return compound(value, path);

        // Separates a string that names no known body from a value of the wrong type. Both calls
        // throw, so the function needs no return after them.
        if (type.is_string())
            fail(child(path, "type"),
                 "unknown body type " + type.dump() + "; expected " + typeExpectation);
        fail(child(path, "type"), "got " + describe(type) + "; expected " + typeExpectation);
    }

    // body() has already checked that the value is an object. Members are read before springs
    // because the valid spring indices depend on how many members there are.
    CompoundEntry compound(const json& value, const std::string& path) const {
        checkKeys(value, path, {"type", "members", "springs"});
        CompoundEntry entry;
        const std::string membersPath = child(path, "members");
        const json& members =
            array(member(value, path, "members", "an array of balls"), membersPath);
        // Besides refusing a body without parts, this keeps size() - 1 below from wrapping round
        // to a huge index.
        if (members.empty()) fail(membersPath, "got an empty array; expected at least one ball");
        for (std::size_t i = 0; i < members.size(); ++i)
            entry.members.push_back(
                ball(members[i], membersPath + "/" + std::to_string(i), {"radius", "x", "y"}));

        // Springs are optional; without the key the entry has an empty list.
        if (!value.contains("springs")) return entry;
        const std::string springsPath = child(path, "springs");
        const json& springs = array(value["springs"], springsPath);
        const std::string indexExpectation =
            "a member index from 0 to " + std::to_string(entry.members.size() - 1);
        for (std::size_t i = 0; i < springs.size(); ++i) {
            const std::string springPath = springsPath + "/" + std::to_string(i);
            const json& spring = object(springs[i], springPath);
            checkKeys(spring, springPath, {"a", "b", "restLength", "stiffness"});
            // With three members last is 2, so "a" and "b" may be 0, 1 or 2. BodyBuilder indexes
            // its member list with them directly.
            const std::uint64_t last = entry.members.size() - 1;
            SpringEntry s{integer(spring, springPath, "a", 0, last, indexExpectation),
                          integer(spring, springPath, "b", 0, last, indexExpectation),
                          number(spring, springPath, "restLength", Range::length),
                          number(spring, springPath, "stiffness", Range::nonNegative)};
            // Both indices can be in range and still be equal, so this needs its own test.
            if (s.a == s.b)
                fail(springPath, "joins member " + std::to_string(s.a) +
                                     " to itself; expected two different members");
            entry.springs.push_back(s);
        }
        return entry;
    }

    MouseEvent mouseEvent(const json& value, const std::string& path) const {
        object(value, path);
        checkKeys(value, path, {"beforeStep", "action", "x", "y"});
        MouseEvent event{};
        // Steps are counted from 1, so an event meant to come before anything has run uses 1; 0 is
        // refused.
        event.beforeStep =
            integer(value, path, "beforeStep", 1, UINT64_MAX, "a step number of at least 1");
        const char* actionExpectation =
            "one of \"down\", \"move\", \"up\", \"rightDown\", \"rightUp\"";
        const json& action = member(value, path, "action", actionExpectation);
        // As in body(), a value that is not a string becomes an empty name and ends in the final
        // else. The names accepted here must match those actionName() writes.
        const std::string name = action.is_string() ? action.get<std::string>() : std::string();
        if (name == "down")
            event.action = MouseAction::leftDown;
        else if (name == "move")
            event.action = MouseAction::move;
        else if (name == "up")
            event.action = MouseAction::leftUp;
        else if (name == "rightDown")
            event.action = MouseAction::rightDown;
        else if (name == "rightUp")
            event.action = MouseAction::rightUp;
        else
            fail(child(path, "action"),
                 "got " + describe(action) + "; expected " + actionExpectation);
        // The range is checked on the double and the value then rounded to the nearest float, so
        // 0.1 is not kept exactly.
        event.x = static_cast<float>(number(value, path, "x", Range::coordinate));
        event.y = static_cast<float>(number(value, path, "y", Range::coordinate));
        return event;
    }
};

std::string readFile(const std::string& path) {
    // Returns the exception instead of throwing it, so each throw is visible where it happens. The
    // error code is passed by value, before building the message can disturb errno.
    const auto failure = [&path](int error) {
        return InputError("cannot read scene file \"" + path + "\": " + std::strerror(error));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    struct stat info {};
    // Opening a directory for reading succeeds on POSIX systems, so it has to be detected
    // separately. The descriptor is closed on this path as on the others.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw failure(EISDIR);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so the loop goes on until 0 marks the end
        // of the file. An empty file gives an empty string, which is left to the parser to reject.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (errno == EINTR) continue;
            // Saved because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw failure(error);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Builds one body on the heap; the world takes ownership in addBody.
struct BodyBuilder {
    // Given to every creature this builder makes, so creatures in one scene start from the same
    // seed.
    unsigned int controllerSeed;

    Body* operator()(const BallEntry& s) const {
        return new Ball(s.radius, s.x, s.y, "ball", 0, 0.0, 0.5, blackColour, transparentColour);
    }
    Body* operator()(const CapsuleEntry& s) const {
        return new Capsule(s.halfLength, s.radius, s.x, s.y, s.angle, "capsule", 0, 0, 0.5,
                           blackColour, transparentColour);
    }
    Body* operator()(const BorderEntry& s) const {
        return new Border(s.x, s.y, s.nx, s.ny, "border");
    }
    Body* operator()(const CreatureEntry& s) const {
        return new Creature(s.x, s.y, controllerSeed);
    }
    Body* operator()(const CompoundEntry& s) const {
        auto* compound = new CompoundBody();
        // Members are built by the ball overload, so they get the same fixed arguments as a
        // free-standing ball. They must all exist before the springs, which are constructed from
        // pairs of them.
        for (const BallEntry& m : s.members) compound->members.push_back((*this)(m));
        // Reserving the full count means the springs are not moved while the list is filled.
        compound->springs.reserve(s.springs.size());
        for (const SpringEntry& spring : s.springs)
            compound->springs.emplace_back(*compound->members[spring.a],
                                           *compound->members[spring.b], spring.restLength,
                                           spring.stiffness);
        return compound;
    }
};

}  // namespace

// Only the action and position are used. Waiting for the right step is up to the caller, as
// beforeStep is not looked at here.
void applyMouseEvent(World& world, const MouseEvent& event) {
    switch (event.action) {
        case MouseAction::leftDown: world.leftButtonDown(event.x, event.y); break;
        case MouseAction::move: world.mouseMoved(event.x, event.y); break;
        case MouseAction::leftUp: world.leftButtonUp(event.x, event.y); break;
        case MouseAction::rightDown: world.rightButtonDown(event.x, event.y); break;
        case MouseAction::rightUp: world.rightButtonUp(event.x, event.y); break;
    }
}

namespace {

// The inverse of the name matching in SceneReader::mouseEvent(). A new action needs a case here,
// one there and one in applyMouseEvent().
const char* actionName(MouseAction action) {
    switch (action) {
        case MouseAction::leftDown: return "down";
        case MouseAction::move: return "move";
        case MouseAction::leftUp: return "up";
        case MouseAction::rightDown: return "rightDown";
        case MouseAction::rightUp: return "rightUp";
    }
    // Reached only for a value outside the enumerators; each named action returns from the switch.
    return "move";
}

using ojson = nlohmann::ordered_json;

ojson ballJson(const char* type, const BallEntry& b) {
    ojson j;
    // A null type leaves the key out. Compound members need that, since the reader refuses "type"
    // there as an unknown key.
    if (type) j["type"] = type;
    j["radius"] = b.radius;
    j["x"] = b.x;
    j["y"] = b.y;
    return j;
}

// One body as the reader takes it, its keys in the order the README lists them.
struct BodyWriter {
    ojson operator()(const BallEntry& b) const { return ballJson("ball", b); }
    ojson operator()(const CapsuleEntry& c) const {
        // The library turns a braced list of pairs that each start with a string into an object,
        // and the ordered type keeps the pairs in this sequence.
        return {{"type", "capsule"}, {"halfLength", c.halfLength}, {"radius", c.radius},
                {"x", c.x}, {"y", c.y}, {"angle", c.angle}};
    }
    ojson operator()(const BorderEntry& b) const {
        // Writes the normal as the user gave it, (3, 4) and not (0.6, 0.8), so the scene reads
        // back with the same numbers.
        return {{"type", "border"}, {"x", b.x}, {"y", b.y}, {"nx", b.givenNx}, {"ny", b.givenNy}};
    }
    ojson operator()(const CreatureEntry& c) const {
        return {{"type", "creature"}, {"x", c.x}, {"y", c.y}};
    }
    ojson operator()(const CompoundEntry& c) const {
        // Made as an array explicitly: a default-constructed value would be null and print as such
        // when there are no entries, which the reader refuses.
        ojson members = ojson::array();
        for (const BallEntry& m : c.members) members.push_back(ballJson(nullptr, m));
        ojson springs = ojson::array();
        for (const SpringEntry& s : c.springs)
            springs.push_back({{"a", s.a}, {"b", s.b}, {"restLength", s.restLength},
                               {"stiffness", s.stiffness}});
        return {{"type", "compound"}, {"members", members}, {"springs", springs}};
    }
};

}  // namespace

std::string Scene::toText() const {
    // The members keep the order written; the library prints doubles in their
    // shortest form that reads back exactly, and a float widened to double
    // reads back to the same float.
    ojson root;
    root["demo"] = demo;
    // Seed and steps are written only when set. Leaving the key out is how the reader is told that
    // there is no value.
    if (seed) root["seed"] = *seed;
    if (steps) root["steps"] = *steps;
    ojson list = ojson::array();
    for (const BodyEntry& entry : bodies) list.push_back(std::visit(BodyWriter{}, entry));
    root["bodies"] = list;
    ojson events = ojson::array();
    for (const MouseEvent& e : mouseEvents) {
        ojson event;
        event["beforeStep"] = e.beforeStep;
        event["action"] = actionName(e.action);
        event["x"] = static_cast<double>(e.x);
        event["y"] = static_cast<double>(e.y);
        events.push_back(event);
    }
    root["mouse"] = events;
    // One event or body per line: a long recording stays readable and diffable.
    std::string text = "{\n";
    bool first = true;
    for (const auto& item : root.items()) {
        if (!first) text += ",\n";
        first = false;
        // Passing the key through dump() adds the quotes and any escapes.
        text += "  " + ojson(item.key()).dump() + ": ";
        // Only arrays with entries are spread over lines. An empty one takes the other branch and
        // prints as [], which the reader accepts.
        if (item.value().is_array() && !item.value().empty()) {
            text += "[\n";
            // The comma follows every entry but the last, as JSON allows no trailing one. Two
            // bodies give one line ending in a comma and one without.
            for (std::size_t i = 0; i < item.value().size(); ++i)
                text += "    " + item.value()[i].dump() + (i + 1 < item.value().size() ? ",\n" : "\n");
            text += "  ]";
        } else {
            text += item.value().dump();
        }
    }
    text += "\n}\n";
    return text;
}

// Sets only the demo flag, which makes build() create a DemoWorld. No listed bodies are added to
// it unless the caller puts some in.
Scene Scene::demoScene() {
    Scene scene;
    scene.demo = true;
    return scene;
}

// The path doubles as the file name in messages, so parse and content errors both point at the
// file that was opened.
Scene Scene::fromFile(const std::string& path) { return fromText(readFile(path), path); }

Scene Scene::fromText(const std::string& text, const std::string& fileName) {
    // Syntax errors come from the parser with line and column, content errors from the reader with
    // a JSON path. The parsed document is a temporary that lives until read() has returned its
    // Scene.
    return SceneReader(fileName).read(JsonReader::parse(text, fileName));
}

// Leaves the Scene unchanged, so it can be called again for a fresh world. Creatures take the seed
// passed in; the scene's own seed member is not consulted here.
std::unique_ptr<World> Scene::build(unsigned int controllerSeed) const {
    std::unique_ptr<World> world =
        demo ? std::make_unique<DemoWorld>(controllerSeed) : std::make_unique<World>();
    const BodyBuilder builder{controllerSeed};
    // Listed bodies are added in file order, after whatever the world's constructor has set up, so
    // a demo scene can have extra bodies.
    for (const BodyEntry& entry : bodies) world->addBody(std::visit(builder, entry));
    return world;
}
