#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "scene/JsonChecker.h"
#include "scene/Scene.h"

// Checks a parsed scene document and turns it into a Scene. Every failure
// throws InputError naming the file and the JSON path of the offending value.
class SceneReader {
public:
    // fileName names the scene in messages; a controller file that the scene
    // names by a relative path is looked for in fileName's folder.
    explicit SceneReader(const std::string& fileName);

    Scene read(const nlohmann::json& root) const;

private:
    BodyEntry body(const nlohmann::json& value, const std::string& path) const;
    BallEntry ball(const nlohmann::json& value, const std::string& path,
                   std::initializer_list<const char*> keys) const;
    CompoundEntry compound(const nlohmann::json& value, const std::string& path) const;
    SensorEntry sensors(const nlohmann::json& value, const std::string& path) const;
    ControllerEntry controller(const nlohmann::json& value, const std::string& path,
                               int sensorCount) const;
    MouseEvent mouseEvent(const nlohmann::json& value, const std::string& path) const;

    JsonChecker check;
    std::string folder;  // of the scene file, "" for the working folder
};
