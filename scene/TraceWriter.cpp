/*
 * Turns a world's state into one line of JSON per step. The constructor fixes the list of
 * creatures, captureControllerOutputs copies their controllers' outputs before a step, and line,
 * called after it, joins those copies with the time, contacts and bodies the world holds at that
 * moment. Each fractional number goes through appendNumber, so a value looks the same wherever it
 * stands in the line.
 */
#include "scene/TraceWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dynamics/Creature.h"
#include "world/World.h"

TraceWriter::TraceWriter(const World& world) : world(world) {
    for (const Body* body : world.bodies)
        if (const auto* creature = dynamic_cast<const Creature*>(body))
            creatures.push_back(creature);
    // outputs[i] belongs to creatures[i], and both keep this size: a creature added to the world
    // later is not traced. Until the first capture each entry is empty and prints as "[]".
    outputs.resize(creatures.size());
}

void TraceWriter::captureControllerOutputs() {
    for (std::size_t i = 0; i < creatures.size(); ++i)
        outputs[i] = creatures[i]->activeController().outputs;
}

void TraceWriter::appendNumber(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    // The sign goes out first, so the layouts below deal with magnitudes only. signbit also sees
    // the sign of -0.0, which x < 0 would miss.
    if (std::signbit(x)) out += '-';
    x = std::fabs(x);
    if (x == 0.0) {
        out += "0.0";
        return;
    }
    // The shortest digits that read back exactly, from the scientific form
    // "d.ddde±x"; then laid out in the trace's long-standing style.
    char sci[32];
    const auto [end, error] = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    (void)error;  // 32 characters always hold a double
    const char* e = std::find(sci, end, 'e');
    // A double's shortest form has at most 17 significant digits, so they fit.
    char digits[20];
    int k = 0;
    for (const char* c = sci; c != e; ++c)
        if (*c != '.') digits[k++] = *c;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' is skipped first.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    // For 123.45 the digits are 12345, k is 5 and the exponent 2, so n is 3 and the text "123.45".
    const int n = exponent + 1;  // position of the decimal point after the first digit

    constexpr int minExponent = -4;
    constexpr int maxExponent = 15;
    // 1500 has the digits 15 and n = 4: two zeros fill up to the point, giving "1500.0".
    if (k <= n && n <= maxExponent) {  // digits[000].0
        out.append(digits, static_cast<std::size_t>(k));
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= maxExponent) {  // dig.its
        out.append(digits, static_cast<std::size_t>(n));
        out += '.';
        // 0.0001 has n = -3, so three zeros come between "0." and the digit 1.
        out.append(digits + n, static_cast<std::size_t>(k - n));
    } else if (minExponent < n && n <= 0) {  // 0.[000]digits
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, static_cast<std::size_t>(k));
    } else {  // d.igitse±xx
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        const int shown = n - 1;
        out += shown < 0 ? "e-" : "e+";
        const int magnitude = shown < 0 ? -shown : shown;
        // The exponent has at least two digits: 5 is written as "05", while 20 and 100 stay as
        // they are.
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    }
}

std::string TraceWriter::line(std::uint64_t step) const {
    // Written by hand rather than through a JSON library, whose number output is
    // not always the shortest that reads back.
    std::string text = "{\"step\":" + std::to_string(step) + ",\"time\":";
    appendNumber(text, world.time);
    text += ",\"contacts\":" + std::to_string(world.contactList.size()) + ",\"bodies\":[";
    bool firstBody = true;
    for (const Body* b : world.leafBodies) {
        text += firstBody ? "[" : ",[";
        firstBody = false;
        const double values[] = {b->position.x, b->position.y, b->angle,
                                 b->velocity.x, b->velocity.y, b->angularVelocity};
        for (std::size_t i = 0; i < 6; ++i) {
            if (i > 0) text += ',';
            appendNumber(text, values[i]);
        }
        text += ']';
    }
    text += "],\"controllers\":[";
    bool firstCreature = true;
    for (const std::vector<float>& out : outputs) {
        text += firstCreature ? "[" : ",[";
        firstCreature = false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i > 0) text += ',';
            // Widening shows the float's exact value, so 0.1f prints as 0.10000000149011612.
            appendNumber(text, static_cast<double>(out[i]));
        }
        text += ']';
    }
    text += "]}";
    return text;
}
