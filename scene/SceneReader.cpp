/*
 * Reads a scene from JSON, checking each value before it enters the Scene. fromFile loads the
 * text, fromText parses it, and SceneReader::read walks the tree, handing each body to body(),
 * which chooses by its type, and each mouse event to mouseEvent(). The JSON path of the current
 * value is passed down through these calls so that an error can name the place. The first problem
 * found ends the reading, so no partly read scene is returned.
 */
#include "scene/SceneReader.h"

#include <cstdint>
#include <filesystem>

#include "bodies/Vec2.h"
#include "scene/ControllerFile.h"
#include "scene/JsonReader.h"
#include "scene/TextFile.h"

namespace {

using json = nlohmann::json;

// Touch sensors per ball: enough for a fine ring of them, few enough that a
// creature's input vector (11 per sensor) stays small.
constexpr std::uint64_t maxSensors = 64;
// The message in sensors() spells out these two limits as text, so change both together.
constexpr double smallestFullScale = 1e-6;  // newtons
constexpr double largestFullScale = 1e6;

}  // namespace

Scene Scene::fromFile(const std::string& path) {
    // The path serves twice: to open the file, and as the name used in messages and for finding
    // controller files.
    return fromText(TextFile::read(path, "scene file", maxFileBytes), path);
}

Scene Scene::fromText(const std::string& text, const std::string& fileName) {
    return SceneReader(fileName).read(JsonReader::parse(text, fileName));
}

// The folder is the part before the file name: "scenes/a.json" gives "scenes", while a bare
// "a.json" gives an empty folder, so that relative controller paths then start from the working
// folder.
SceneReader::SceneReader(const std::string& fileName)
    : check(fileName), folder(std::filesystem::path(fileName).parent_path().string()) {}

// Each top-level key is optional, so an empty object is a valid scene without bodies.
Scene SceneReader::read(const json& root) const {
    Scene scene;
    check.object(root, "top level");
    check.checkKeys(root, "", {"demo", "bodies", "mouse", "seed", "steps"});
    if (root.contains("demo")) scene.demo = check.boolean(root, "", "demo");
    if (root.contains("bodies")) {
        const json& bodies = check.array(root["bodies"], "/bodies");
        for (std::size_t i = 0; i < bodies.size(); ++i)
            scene.bodies.push_back(body(bodies[i], JsonChecker::child("/bodies", i)));
    }
    if (root.contains("mouse")) {
        const json& events = check.array(root["mouse"], "/mouse");
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string path = JsonChecker::child("/mouse", i);
            MouseEvent event = mouseEvent(events[i], path);
            // Comparing with the last accepted event is enough, since those before it are already
            // in order. Equal steps are allowed: 5, 5, 7 passes, while 5, 4 fails.
            if (!scene.mouseEvents.empty() &&
                event.beforeStep < scene.mouseEvents.back().beforeStep) {
                check.fail(path + "/beforeStep",
                           std::to_string(event.beforeStep) + " comes before the previous event's " +
                               std::to_string(scene.mouseEvents.back().beforeStep) +
                               "; expected events in step order");
            }
            scene.mouseEvents.push_back(event);
        }
    }
    // The upper limit makes the cast to unsigned int lossless. Zero is refused because as a seed
    // it would mean the clock.
    if (root.contains("seed"))
        scene.seed = static_cast<unsigned int>(
            check.integer(root, "", "seed", 1, UINT32_MAX, "a seed from 1 to 4294967295"));
    // Up to 2^53: every step number and simulated time of such a run is still
    // exact in a double, and the run's loop has a count it can reach.
    if (root.contains("steps"))
        scene.steps = check.integer(root, "", "steps", 0, std::uint64_t{1} << 53,
                                    "a whole number of steps from 0 to 9007199254740992");
    return scene;
}

// The caller gives the permitted keys, because a ball stands in two places: as a body it has a
// type and may have sensors, as a compound's member it has neither.
BallEntry SceneReader::ball(const json& value, const std::string& path,
                            std::initializer_list<const char*> keys) const {
    check.object(value, path);
    check.checkKeys(value, path, keys);
    // Braced initialisers are evaluated from left to right, so with several bad values the radius
    // is reported first, then x, then y.
    BallEntry entry{check.number(value, path, "radius", Range::size),
                    check.number(value, path, "x", Range::coordinate),
                    check.number(value, path, "y", Range::coordinate), std::nullopt};
    if (value.contains("sensors")) entry.sensors = sensors(value, path);
    return entry;
}

// Dispatches on the type member. Each kind has its own list of permitted keys, so the keys can
// only be checked once the type is known.
BodyEntry SceneReader::body(const json& value, const std::string& path) const {
    check.object(value, path);
    const char* typeExpectation =
        "one of \"ball\", \"capsule\", \"border\", \"creature\", \"compound\"";
    const json& type = check.member(value, path, "type", typeExpectation);
    // A type that is not a string becomes an empty name, which matches no branch and so reaches
    // the errors at the end.
    const std::string name = type.is_string() ? type.get<std::string>() : std::string();

    if (name == "ball") return ball(value, path, {"type", "radius", "x", "y", "sensors"});
    if (name == "capsule") {
        check.checkKeys(value, path, {"type", "halfLength", "radius", "x", "y", "angle"});
        return CapsuleEntry{check.number(value, path, "halfLength", Range::size),
                            check.number(value, path, "radius", Range::size),
                            check.number(value, path, "x", Range::coordinate),
                            check.number(value, path, "y", Range::coordinate),
                            check.number(value, path, "angle", Range::angle)};
    }
    if (name == "border") {
        check.checkKeys(value, path, {"type", "x", "y", "nx", "ny"});
        const double nx = check.number(value, path, "nx");
        const double ny = check.number(value, path, "ny");
        // The normal is stored twice: nx and ny are scaled below, givenNx and givenNy stay as
        // read. A normal of (3, 4) has length 5 and becomes (0.6, 0.8), with 3 and 4 kept for
        // writing back.
        BorderEntry border{check.number(value, path, "x", Range::coordinate),
                           check.number(value, path, "y", Range::coordinate), nx, ny, nx, ny};
        // The wall tests take the normal's dot product as a distance, so it must
        // be a unit vector; a direction is all the user has to give.
        const double length = Vec2(border.nx, border.ny).length();
        // Must come before the divisions, which would otherwise give NaN components.
        if (length == 0.0)
            check.fail(path,
                       "the wall normal (nx, ny) is (0, 0); expected a vector of non-zero length");
        border.nx /= length;
        border.ny /= length;
        return border;
    }
    if (name == "creature") {
        check.checkKeys(value, path, {"type", "x", "y", "sensors", "controller"});
        CreatureEntry creature{check.number(value, path, "x", Range::coordinate),
                               check.number(value, path, "y", Range::coordinate), std::nullopt,
                               std::nullopt};
        // The sensors come first: they set the width a network's first layer must have.
        if (value.contains("sensors")) creature.sensors = sensors(value, path);
        // Unset sensors count as 0, the same width as a sensors object whose count is 0.
        if (value.contains("controller"))
            creature.controller = controller(value["controller"], JsonChecker::child(path, "controller"),
                                             creature.sensors ? creature.sensors->count : 0);
        return creature;
    }
    if (name == "compound") return compound(value, path);

    // A string is quoted as it stands, since it is probably a misspelt type; for other values the
    // message describes what was found.
    if (type.is_string())
        check.fail(JsonChecker::child(path, "type"),
                   "unknown body type " + type.dump() + "; expected " + typeExpectation);
    // No return follows, so this path relies on fail not returning.
    check.fail(JsonChecker::child(path, "type"),
               "got " + JsonChecker::describe(type) + "; expected " + typeExpectation);
}

// Takes the whole body and looks up the member itself. Callers must test contains first, because
// operator[] on a const json object needs the key to be present.
SensorEntry SceneReader::sensors(const json& body, const std::string& bodyPath) const {
    const std::string path = JsonChecker::child(bodyPath, "sensors");
    const json& value = check.object(body["sensors"], path);
    check.checkKeys(value, path, {"count", "phase", "fullScale"});
    // Starts from the defaults, so an absent phase stays 0.0 and an absent fullScale stays 0.5.
    // The count is read without such a test.
    SensorEntry entry;
    entry.count = static_cast<int>(check.integer(value, path, "count", 0, maxSensors,
                                                 "a whole number of sensors from 0 to " +
                                                     std::to_string(maxSensors)));
    if (value.contains("phase")) entry.phase = check.number(value, path, "phase", Range::angle);
    if (value.contains("fullScale"))
        entry.fullScale = check.number(value, path, "fullScale", smallestFullScale,
                                       largestFullScale, "a force from 0.000001 to 1000000");
    return entry;
}

ControllerEntry SceneReader::controller(const json& value, const std::string& path,
                                        int sensorCount) const {
    // An inline controller has no file of its own, so its errors are reported under the scene
    // file's name and this path.
    if (value.is_object()) return ControllerFile::fromJson(value, check.file(), path, sensorCount);
    const char* expected = "a controller file's path or a controller object";
    // The type test must come first: get<std::string>() throws the JSON library's own exception
    // when the value is not a string.
    if (!value.is_string() || value.get<std::string>().empty())
        check.fail(path, "got " + JsonChecker::describe(value) + "; expected " + expected);
    // A relative path is relative to the scene file, so that a scene and its
    // controllers move together.
    const std::filesystem::path given(value.get<std::string>());
    // With the scene "scenes/a.json", the controller "nets/b.json" resolves to
    // "scenes/nets/b.json"; an absolute path is kept unchanged.
    const std::string resolved =
        given.is_absolute() ? given.string() : (std::filesystem::path(folder) / given).string();
    return ControllerFile::fromFile(resolved, sensorCount);
}

// Called from body(), which has already checked that the value is an object. Members are read
// before springs because the valid spring indices depend on how many there are.
CompoundEntry SceneReader::compound(const json& value, const std::string& path) const {
    check.checkKeys(value, path, {"type", "members", "springs"});
    CompoundEntry entry;
    const std::string membersPath = JsonChecker::child(path, "members");
    const json& members =
        check.array(check.member(value, path, "members", "an array of balls"), membersPath);
    // Besides refusing a useless body, this keeps size() - 1 below from wrapping round to a huge
    // index limit.
    if (members.empty())
        check.fail(membersPath, "got an empty array; expected at least one ball");
    for (std::size_t i = 0; i < members.size(); ++i)
        entry.members.push_back(
            ball(members[i], JsonChecker::child(membersPath, i), {"radius", "x", "y"}));

    if (!value.contains("springs")) return entry;
    const std::string springsPath = JsonChecker::child(path, "springs");
    const json& springs = check.array(value["springs"], springsPath);
    // With three members the text says 0 to 2, matching the limit in last.
    const std::string indexExpectation =
        "a member index from 0 to " + std::to_string(entry.members.size() - 1);
    for (std::size_t i = 0; i < springs.size(); ++i) {
        const std::string springPath = JsonChecker::child(springsPath, i);
        const json& spring = check.object(springs[i], springPath);
        check.checkKeys(spring, springPath, {"a", "b", "restLength", "stiffness"});
        const std::uint64_t last = entry.members.size() - 1;
        SpringEntry s{check.integer(spring, springPath, "a", 0, last, indexExpectation),
                      check.integer(spring, springPath, "b", 0, last, indexExpectation),
                      check.number(spring, springPath, "restLength", Range::length),
                      check.number(spring, springPath, "stiffness", Range::nonNegative)};
        // Both indices are in range by now, so only equality is left to test. Several springs
        // between the same two members are accepted.
        if (s.a == s.b)
            check.fail(springPath, "joins member " + std::to_string(s.a) +
                                       " to itself; expected two different members");
        entry.springs.push_back(s);
    }
    return entry;
}

// Checks one event by itself; the order between events is checked in read(), which knows the
// previous one.
MouseEvent SceneReader::mouseEvent(const json& value, const std::string& path) const {
    check.object(value, path);
    check.checkKeys(value, path, {"beforeStep", "action", "x", "y"});
    MouseEvent event{};
    event.beforeStep =
        check.integer(value, path, "beforeStep", 1, UINT64_MAX, "a step number of at least 1");
    // The file says "down" and "up" for the left button, whereas the enum has leftDown and leftUp.
    const char* actionExpectation = "one of \"down\", \"move\", \"up\", \"rightDown\", \"rightUp\"";
    const json& action = check.member(value, path, "action", actionExpectation);
    // As in body(), a value that is not a string becomes an empty name and ends in the final else.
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
        check.fail(JsonChecker::child(path, "action"),
                   "got " + JsonChecker::describe(action) + "; expected " + actionExpectation);
    // The range is checked on the double and the value then rounded to the nearest float, the type
    // MouseEvent stores.
    event.x = static_cast<float>(check.number(value, path, "x", Range::coordinate));
    event.y = static_cast<float>(check.number(value, path, "y", Range::coordinate));
    return event;
}
