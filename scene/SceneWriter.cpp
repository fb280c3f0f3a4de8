/*
 * Builds a scene as an ordered JSON tree and then lays out its top level by hand. Each body goes
 * through BodyWriter, which picks the form by the entry's type, and each mouse event becomes a
 * small object. Optional values that are not set are left out rather than written as null.
 */
#include "scene/SceneWriter.h"

#include <nlohmann/json.hpp>

#include "scene/ControllerFile.h"
#include "scene/Scene.h"

namespace {

using ojson = nlohmann::ordered_json;

const char* actionName(MouseAction action) {
    switch (action) {
        case MouseAction::leftDown: return "down";
        case MouseAction::move: return "move";
        case MouseAction::leftUp: return "up";
        case MouseAction::rightDown: return "rightDown";
        case MouseAction::rightUp: return "rightUp";
    }
    // Reached only by a value outside the enumerators above.
    return "move";
}

// A braced list becomes a JSON object only while each element is a pair that starts with a string;
// one bare value among them would make it an array.
ojson sensorsJson(const SensorEntry& s) {
    return {{"count", s.count}, {"phase", s.phase}, {"fullScale", s.fullScale}};
}

// type is null for the members of a compound, which then carry no "type" key.
ojson ballJson(const char* type, const BallEntry& b) {
    ojson j;
    if (type) j["type"] = type;
    j["radius"] = b.radius;
    j["x"] = b.x;
    j["y"] = b.y;
    if (b.sensors) j["sensors"] = sensorsJson(*b.sensors);
    return j;
}

// One body as the reader takes it, its keys in the order the README lists them.
struct BodyWriter {
    ojson operator()(const BallEntry& b) const { return ballJson("ball", b); }
    ojson operator()(const CapsuleEntry& c) const {
        return {{"type", "capsule"}, {"halfLength", c.halfLength}, {"radius", c.radius},
                {"x", c.x}, {"y", c.y}, {"angle", c.angle}};
    }
    ojson operator()(const BorderEntry& b) const {
        return {{"type", "border"}, {"x", b.x}, {"y", b.y}, {"nx", b.givenNx}, {"ny", b.givenNy}};
    }
    ojson operator()(const CreatureEntry& c) const {
        ojson j = {{"type", "creature"}, {"x", c.x}, {"y", c.y}};
        if (c.sensors) j["sensors"] = sensorsJson(*c.sensors);
        if (c.controller) j["controller"] = ControllerFile::toJson(*c.controller);
        return j;
    }
    ojson operator()(const CompoundEntry& c) const {
        // Made as an array from the start, because a default value is null: a compound without
        // springs must give [] and not null.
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

std::string Scene::toText() const { return SceneWriter::text(*this); }

std::string SceneWriter::text(const Scene& scene) {
    // The members keep the order written; the library prints each double in a
    // short form that reads back to the same double (Grisu2: nearly always the
    // shortest, not always), and a float widened to double reads back to the
    // same float.
    ojson root;
    root["demo"] = scene.demo;
    if (scene.seed) root["seed"] = *scene.seed;
    if (scene.steps) root["steps"] = *scene.steps;
    ojson list = ojson::array();
    for (const BodyEntry& entry : scene.bodies) list.push_back(std::visit(BodyWriter{}, entry));
    root["bodies"] = list;
    ojson events = ojson::array();
    for (const MouseEvent& e : scene.mouseEvents) {
        ojson event;
        event["beforeStep"] = e.beforeStep;
        event["action"] = actionName(e.action);
        event["x"] = static_cast<double>(e.x);
        event["y"] = static_cast<double>(e.y);
        events.push_back(event);
    }
    root["mouse"] = events;
    std::string text = "{\n";
    bool first = true;
    // dump would put either everything on one line or every nested value on its own, so only the
    // top level is broken up here and each element is dumped compactly.
    for (const auto& item : root.items()) {
        if (!first) text += ",\n";
        first = false;
        // Dumping the key as a JSON string supplies its quotes and any escapes.
        text += "  " + ojson(item.key()).dump() + ": ";
        // An empty array takes the other branch and stays on its key's line as [].
        if (item.value().is_array() && !item.value().empty()) {
            text += "[\n";
            // The comma goes after each element but the last: of three bodies, the first two lines
            // end in one.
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
