/*
 * Checks parsed JSON values one at a time and turns each mismatch into an InputError that gives
 * the file, the place and what was expected. The lookups build on each other: member() finds a
 * key, the typed readers test its value, and failures end in fail(). Nothing is stored between
 * calls but the file name, so callers pass the JSON path along and extend it with child().
 */
#include "scene/JsonChecker.h"

#include "scene/InputError.h"

namespace {

// Also the upper bound of Range::length. The texts in expectation() repeat these limits and must
// change with them.
constexpr double coordinateLimit = 1e6;  // world units, either way from the origin
constexpr double smallestSize = 1e-4;    // world units: radii and half-lengths
constexpr double largestSize = 1e3;
constexpr double angleLimit = 1e6;  // radians, either way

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

// Both ends of a range are included, so a size of exactly 0.0001 passes.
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

std::string quotedList(std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) {
        // True from the second name on, which puts commas between names and none at the ends.
        if (!list.empty()) list += ", ";
        list += std::string("\"") + name + "\"";
    }
    return list;
}

}  // namespace

void JsonChecker::fail(const std::string& place, const std::string& problem) const {
    throw InputError(fileName + ": " + place + ": " + problem);
}

// Objects and arrays are named by type alone, which keep a message short however large the value
// is. Numbers and booleans reach the default case and appear as JSON text.
std::string JsonChecker::describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "the string " + value.dump();
        default: return value.dump();
    }
}

// The pointer class does the escaping: key "a/b" under "/x" gives "/x/a~1b".
std::string JsonChecker::child(const std::string& path, const std::string& key) {
    json::json_pointer pointer;
    pointer /= key;
    return path + pointer.to_string();
}

// Digits need no escaping, so plain joining is enough.
std::string JsonChecker::child(const std::string& path, std::size_t index) {
    return path + "/" + std::to_string(index);
}

// Missing keys are not noticed here, and an empty object passes; required keys are caught by
// member().
void JsonChecker::checkKeys(const json& object, const std::string& path,
                            std::initializer_list<const char*> allowed) const {
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* name : allowed) known = known || item.key() == name;
        if (!known)
            fail(child(path, item.key()), "unknown key; expected one of " + quotedList(allowed));
    }
}

// Returns the value it was given, so that a check can be wrapped around a lookup in one
// expression.
const nlohmann::json& JsonChecker::array(const json& value, const std::string& path) const {
    if (!value.is_array()) fail(path, "got " + describe(value) + "; expected an array");
    return value;
}

const nlohmann::json& JsonChecker::object(const json& value, const std::string& path) const {
    if (!value.is_object()) fail(path, "got " + describe(value) + "; expected an object");
    return value;
}

const nlohmann::json& JsonChecker::member(const json& object, const std::string& path,
                                          const char* key, const std::string& expected) const {
    // Has to come before the lookup: on a const object, [] with an absent key is undefined
    // behaviour. The caller must already know that this is an object.
    if (!object.contains(key)) fail(child(path, key), "missing; expected " + expected);
    return object[key];
}

double JsonChecker::number(const json& object, const std::string& path, const char* key,
                           Range range) const {
    const json& value = member(object, path, key, expectation(range));
    // The type is tested first because get<double> throws the library's own exception on a
    // non-number. Whole numbers count as numbers too.
    const bool ok = value.is_number() && inRange(value.get<double>(), range);
    const double x = ok ? value.get<double>() : 0.0;
    if (!ok) fail(child(path, key), "got " + describe(value) + "; expected " + expectation(range));
    return x;
}

double JsonChecker::number(const json& object, const std::string& path, const char* key,
                           double lowest, double highest, const std::string& expected) const {
    return numberAt(member(object, path, key, expected), child(path, key), lowest, highest,
                    expected);
}

double JsonChecker::numberAt(const json& value, const std::string& path, double lowest,
                             double highest, const std::string& expected) const {
    // Both limits are included, and the && keeps get from running on a non-number.
    const bool ok =
        value.is_number() && value.get<double>() >= lowest && value.get<double>() <= highest;
    if (!ok) fail(path, "got " + describe(value) + "; expected " + expected);
    return value.get<double>();
}

std::uint64_t JsonChecker::integer(const json& object, const std::string& path, const char* key,
                                   std::uint64_t lowest, std::uint64_t highest,
                                   const std::string& expected) const {
    const json& value = member(object, path, key, expected);
    // The parser marks whole numbers written without sign, fraction or exponent as unsigned, so 1
    // can pass while 1.0 and -1 are refused.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < lowest ||
        value.get<std::uint64_t>() > highest)
        fail(child(path, key), "got " + describe(value) + "; expected " + expected);
    return value.get<std::uint64_t>();
}

bool JsonChecker::boolean(const json& object, const std::string& path, const char* key) const {
    const json& value = member(object, path, key, "true or false");
    // No conversion is made: 0, 1 and "true" are refused.
    if (!value.is_boolean()) fail(child(path, key), "got " + describe(value) + "; expected true or false");
    return value.get<bool>();
}
