#pragma once

// One scene in every selected engine, built from the same layout.

#include <array>
#include <memory>

#include "bench/peers/Engine.h"
#include "bench/peers/Layout.h"
#include "bench/peers/PeerMatching.h"

class World;

namespace peers {

// The peers' controllers are seeded apart from this program's scene seed.
inline constexpr unsigned int peerSeedBase = 7919;

// A peer engine (kind box2d or chipmunk) building layout, which it keeps by
// reference, with its springs run as `springs` says; creature i's controller
// is seeded with seed + i.
std::unique_ptr<Engine> makePeerEngine(EngineKind kind, const Layout& layout, unsigned int seed, Springs springs);

// A scene in every selected engine. The peers refer to the layout, so the
// contest owns it; engines not in use stay empty.
struct Contest {
    Layout layout;
    std::array<std::unique_ptr<Engine>, engineKinds> engines;

    // Reads the layout from world, builds the selected peers from it (their
    // controllers seeded from peerSeedBase + seed, their springs run as
    // `springs` says), and hands world to ours, whose springs are always forces.
    Contest(std::unique_ptr<World> world, unsigned int seed, const std::array<bool, engineKinds>& use,
            Springs springs);
};

}  // namespace peers
