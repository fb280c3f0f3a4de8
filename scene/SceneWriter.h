#pragma once

#include <string>

class Scene;

// Writes a scene as the text of a scene file (Scene::toText).
class SceneWriter {
public:
    // Members in the order the README lists them, one body or mouse event per
    // line, so that a long recording stays readable and diffable.
    static std::string text(const Scene& scene);
};
