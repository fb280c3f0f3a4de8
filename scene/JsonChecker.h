#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

// What a number read from a scene or controller file must be. Positions,
// sizes and angles are bounded so that a file cannot ask for what the
// simulation cannot represent: a radius so small that its mass underflows to
// 0, a body beyond the walls' reach (their extents end 10,000,000 units out),
// or a cursor so far away that the dragged body's speed overflows. The bounds
// are far beyond any sensible scene.
enum class Range { any, coordinate, size, angle, nonNegative, length };

// Checks parsed JSON values against what a file format expects. Every failure
// throws InputError "fileName: /json/path: got ...; expected ...", so that all
// the formats read by the scene library speak alike.
class JsonChecker {
public:
    using json = nlohmann::json;

    explicit JsonChecker(std::string fileName) : fileName(std::move(fileName)) {}

    const std::string& file() const { return fileName; }

    [[noreturn]] void fail(const std::string& place, const std::string& problem) const;

    // A value as a message shows it: "null", "an object", "the string \"x\"", 1.5.
    static std::string describe(const nlohmann::json& value);
    // path extended by key as a JSON pointer token ("~" and "/" escaped).
    static std::string child(const std::string& path, const std::string& key);
    static std::string child(const std::string& path, std::size_t index);

    // Refuses any key of object not in allowed: a misspelt key would otherwise
    // be ignored silently and its value defaulted.
    void checkKeys(const nlohmann::json& object, const std::string& path,
                   std::initializer_list<const char*> allowed) const;
    const nlohmann::json& array(const nlohmann::json& value, const std::string& path) const;
    const nlohmann::json& object(const nlohmann::json& value, const std::string& path) const;
    const nlohmann::json& member(const nlohmann::json& object, const std::string& path,
                                 const char* key, const std::string& expected) const;

    // object[key], which must be present and a number in range.
    double number(const nlohmann::json& object, const std::string& path, const char* key,
                  Range range = Range::any) const;
    // object[key], which must be present and a number from lowest to highest.
    double number(const nlohmann::json& object, const std::string& path, const char* key,
                  double lowest, double highest, const std::string& expected) const;
    // value itself (found at path) as a number from lowest to highest.
    double numberAt(const nlohmann::json& value, const std::string& path, double lowest,
                    double highest, const std::string& expected) const;
    // object[key], which must be present and a whole number from lowest to highest.
    std::uint64_t integer(const nlohmann::json& object, const std::string& path, const char* key,
                          std::uint64_t lowest, std::uint64_t highest,
                          const std::string& expected) const;
    bool boolean(const nlohmann::json& object, const std::string& path, const char* key) const;

private:
    std::string fileName;
};
