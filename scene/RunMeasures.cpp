/*
 * Sums up what each creature does during a run and writes the sums as one line of JSON. The
 * constructor picks the creatures out of the world's bodies and stores where each one starts;
 * afterStep compares each with the state kept from the previous call and adds the difference;
 * toJson turns the sums into means. The vectors bodies, totals and headings share one index, so
 * they must grow together. afterStep has to run once after each step, because the sums are made of
 * per-step differences and stepCount is the divisor of the mean outputs.
 */
#include "scene/RunMeasures.h"

#include <cmath>
#include <cstdio>

#include "bodies/Border.h"
#include "dynamics/Creature.h"
#include "scene/TraceWriter.h"
#include "world/World.h"

namespace {

Vec2 centreOf(const Creature& creature) {
    Vec2 sum;
    for (const Body* member : creature.members) sum += member->position;
    return creature.members.empty() ? sum : sum * (1.0 / static_cast<double>(creature.members.size()));
}

// Whether the body's side of a contact of this step faces a wall. The side
// finds its contact through its row number, which the step has just assigned.
bool facesWall(const BodyContact& side, const ContactList& contacts) {
    // An index outside the list counts as no wall contact, which keeps the subscript below in
    // range.
    if (side.index < 0 || static_cast<std::size_t>(side.index) >= contacts.size()) return false;
    const Contact& contact = contacts[static_cast<std::size_t>(side.index)];
    // A positive sign means this side is the contact's first, so the opposite side is the second.
    // A contact without an opposite side is not a wall.
    const BodyContact* other = side.sign > 0 ? contact.second : contact.first;
    return other && dynamic_cast<const Border*>(other->body) != nullptr;
}

bool touchesWall(const Creature& creature, const ContactList& contacts) {
    for (const Body* member : creature.members)
        for (const BodyContact* side : member->contacts)
            if (facesWall(*side, contacts)) return true;
    return false;
}

void appendPair(std::string& out, const Vec2& v) {
    out += '[';
    TraceWriter::appendNumber(out, v.x);
    out += ',';
    TraceWriter::appendNumber(out, v.y);
    out += ']';
}

// Starts with a comma, so it can only follow an earlier member of the same object. The key is
// written without escaping.
void appendMember(std::string& out, const char* key, double value) {
    out += ",\"";
    out += key;
    out += "\":";
    TraceWriter::appendNumber(out, value);
}

}  // namespace

RunMeasures::RunMeasures(const World& world) : world(world), startTime(world.time) {
    for (const Body* body : world.bodies)
        if (const auto* creature = dynamic_cast<const Creature*>(body)) {
            bodies.push_back(creature);
            CreatureTotals totals;
            // Setting centre as well as start makes the first step's move count from the starting
            // place.
            totals.start = totals.centre = centreOf(*creature);
            // The local totals hides the member of the same name, hence this->.
            this->totals.push_back(totals);
            headings.push_back(creature->heading());
        }
}

void RunMeasures::afterStep() {
    ++stepCount;
    const bool checkWalls = world.hasContacts;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Creature& creature = *bodies[i];
        CreatureTotals& t = totals[i];

        const Vec2 centre = centreOf(creature);
        // Adds the straight move of this step: a creature that goes 3 units out and 3 back ends
        // with a pathLength of 6 but a distance of 0.
        t.pathLength += lengthOf(centre - t.centre);
        t.centre = centre;

        const Vec2 heading = creature.heading();
        // atan2 of cross and dot gives the signed angle between the two headings, from -π to π, so
        // crossing the ±180° line causes no jump: from 170° to -170° adds 20°, not -340°. A turn
        // of more than half a circle within one step would count the short way round.
        t.headingChange += std::atan2(cross(headings[i], heading), dot(headings[i], heading));
        headings[i] = heading;

        // The clock moved by dt in this step, so these seconds add up as it does.
        if (checkWalls && touchesWall(creature, world.contactList)) t.wallContactTime += world.dt;

        const std::vector<float>& out = creature.activeController().outputs;
        // Bounded by both sizes, so a controller with fewer outputs leaves the remaining sums
        // unchanged.
        for (std::size_t k = 0; k < t.outputSums.size() && k < out.size(); ++k)
            t.outputSums[k] += static_cast<double>(out[k]);
        // Outputs 1 to 3 are read, so shorter vectors add no work. Outputs of 0.6, 0.9 and 0.5
        // there add 0.3 + 0.2 = 0.5.
        if (out.size() >= 4)
            t.work += 0.5 * static_cast<double>(out[1]) +
                      0.5 * std::fabs(static_cast<double>(out[2]) - static_cast<double>(out[3]));
    }
}

double RunMeasures::time() const { return world.time - startTime; }

std::string RunMeasures::toJson(unsigned int seed, std::string_view sceneDigest) const {
    // Written by hand, as the trace is, for its exact shortest numbers.
    const double seconds = time();
    const double steps = static_cast<double>(stepCount);
    std::string text = "{\"version\":1,\"seed\":" + std::to_string(seed) +
                       ",\"steps\":" + std::to_string(stepCount) + ",\"time\":";
    TraceWriter::appendNumber(text, seconds);
    text += ",\"scene\":\"";
    // Inserted without escaping, so the digest must hold no quotes or backslashes; the hex digits
    // from sceneDigest satisfy this.
    text += sceneDigest;
    text += "\",\"creatures\":[";
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const CreatureTotals& t = totals[i];
        text += i > 0 ? ",{" : "{";
        text += "\"index\":" + std::to_string(i) + ",\"displacement\":";
        appendPair(text, t.displacement());
        appendMember(text, "distance", t.distance());
        appendMember(text, "pathLength", t.pathLength);
        // Divides by simulated seconds, whereas the mean outputs below divide by the number of
        // steps. The test on stepCount avoids 0/0 before the first step.
        appendMember(text, "meanSpeed", stepCount > 0 ? t.pathLength / seconds : 0.0);
        appendMember(text, "headingChange", t.headingChange);
        appendMember(text, "wallContactTime", t.wallContactTime);
        text += ",\"meanOutputs\":[";
        for (std::size_t k = 0; k < t.outputSums.size(); ++k) {
            if (k > 0) text += ',';
            TraceWriter::appendNumber(text, stepCount > 0 ? t.outputSums[k] / steps : 0.0);
        }
        text += ']';
        appendMember(text, "work", t.work);
        text += '}';
    }
    text += "]}\n";
    return text;
}

std::string RunMeasures::sceneDigest(std::string_view sceneText) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // the 64-bit offset basis
    for (const char c : sceneText) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper 56 bits of the hash and make it depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;  // the 64-bit prime
    }
    // Sixteen digits and the terminating null; the zero padding keeps the length the same for
    // small hashes.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}
