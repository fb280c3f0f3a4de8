// The adapter for this program: steps its world as the other programs do.

#include "bench/peers/OurEngine.h"

#include "dynamics/Creature.h"
#include "world/World.h"

namespace peers {

// Adapts the world to the engine interface. The constructor gathers the creatures' members once,
// so memberSpeed averages over them without searching the bodies again, while escaped checks every
// leaf body against the layout's box.
OurEngine::OurEngine(std::unique_ptr<World> world, const Layout& layout)
    : world(std::move(world)), layout(layout) {
    // The parameter hides the member and is empty after the move, hence this->world.
    for (Body* body : this->world->bodies)
        if (auto* creature = dynamic_cast<Creature*>(body))
            members.insert(members.end(), creature->members.begin(), creature->members.end());
}

OurEngine::~OurEngine() = default;

void OurEngine::step() { world->step(); }

double OurEngine::memberSpeed() const {
    double sum = 0.0;
    for (const Body* m : members) sum += m->velocity.length();
    return members.empty() ? 0.0 : sum / static_cast<double>(members.size());
}

int OurEngine::escaped() const {
    int n = 0;
    for (const Body* b : world->leafBodies) n += outside(layout, b->position) ? 1 : 0;
    return n;
}

}  // namespace peers
