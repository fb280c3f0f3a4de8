// Builds one scene in every selected engine.

#include "bench/peers/Contest.h"

#include "bench/peers/Box2DEngine.h"
#include "bench/peers/ChipmunkEngine.h"
#include "bench/peers/OurEngine.h"
#include "world/World.h"

namespace peers {

// Picks the concrete engine for each selected kind and gives all of them one layout. The layout is
// read in the initializer list, while the world is still there; the constructor body then fills
// only the slots marked in use.
std::unique_ptr<Engine> makePeerEngine(EngineKind kind, const Layout& layout, unsigned int seed, Springs springs) {
    if (kind == box2d) return std::make_unique<Box2DEngine>(layout, seed, springs);
    return std::make_unique<ChipmunkEngine>(layout, seed, springs);
}

Contest::Contest(std::unique_ptr<World> world, unsigned int seed, const std::array<bool, engineKinds>& use,
                 Springs springs)
    : layout(readLayout(*world)) {
    if (use[box2d]) engines[box2d] = makePeerEngine(box2d, layout, peerSeedBase + seed, springs);
    if (use[chipmunk]) engines[chipmunk] = makePeerEngine(chipmunk, layout, peerSeedBase + seed, springs);
    // readLayout has already run by this move, which leaves world empty.
    if (use[ours]) engines[ours] = std::make_unique<OurEngine>(std::move(world), layout);
}

}  // namespace peers
