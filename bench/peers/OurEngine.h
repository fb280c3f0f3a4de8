#pragma once

// This program's world behind the engine interface.

#include <memory>
#include <vector>

#include "bench/peers/Engine.h"
#include "bench/peers/Layout.h"

class Body;
class World;

namespace peers {

class OurEngine : public Engine {
public:
    // Owns the world; layout (read from that world, not owned) must outlive the engine.
    OurEngine(std::unique_ptr<World> world, const Layout& layout);
    ~OurEngine() override;
    void step() override;
    double memberSpeed() const override;
    int escaped() const override;

private:
    std::unique_ptr<World> world;
    const Layout& layout;
    std::vector<Body*> members;  // every creature's members, owned by the world
};

}  // namespace peers
