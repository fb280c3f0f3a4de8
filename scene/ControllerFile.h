#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/ControllerEntry.h"

class Creature;

// The controller format, a versioned JSON object found in a file of its own
// or inline in a scene: reading and checking it for a creature with a given
// number of touch sensors per ball, writing it back, and setting it on a
// built creature.
class ControllerFile {
public:
    static constexpr unsigned int version = 1;  // the only version this program reads
    // A controller file is named by a scene, perhaps one from elsewhere, so what
    // it may ask for is bounded: its size, and the units of a network layer.
    static constexpr std::size_t maxFileBytes = 16u * 1024u * 1024u;
    static constexpr unsigned int maxUnits = 1024;

    // The length of the input vector of a creature with sensorCount sensors on
    // each of its 11 balls (Creature::inputCount()).
    static unsigned int creatureInputs(int sensorCount);

    // Reads and checks the controller file at path for a creature with
    // sensorCount sensors per ball. Throws InputError naming the file, the
    // JSON path inside it and what was expected.
    static ControllerEntry fromFile(const std::string& path, int sensorCount);
    // Checks a parsed controller object found at path (a JSON pointer, "" for
    // the whole document) in fileName.
    static ControllerEntry fromJson(const nlohmann::json& value, const std::string& fileName,
                                    const std::string& path, int sensorCount);
    // The entry as an object that fromJson reads back to an equal entry; the
    // float weights are widened to double, which read back to the same float.
    static nlohmann::ordered_json toJson(const ControllerEntry& entry);

    // Gives creature the controller the entry describes, its clock frequency
    // and stepSeconds (the world's time step) as the time between controls. The random
    // kind leaves the creature as constructed, driven by its own random
    // controller. The entry must have been checked for the creature's sensors.
    static void apply(const ControllerEntry& entry, Creature& creature, double stepSeconds);
};
