#pragma once

// The scene as plain numbers, read from one of this program's worlds, so that
// every engine builds exactly the bodies, masses and springs this program has.

#include <array>
#include <vector>

#include "bodies/Vec2.h"

class World;

namespace peers {

struct Disc {
    double x, y, radius, mass, inertia;
};
struct Rod {  // a capsule: a segment of half-length h swept by a disc of radius r
    double x, y, angle, halfLength, radius, mass, inertia;
};
struct Link {
    int a, b;  // indices into discs
    double restLength, stiffness;
};
struct Walker {  // a creature: its members are discs [first, first + count)
    int first, count;
    int mouthLink;  // index into links
    double mouthRestLength, angleOffset, angleStep;
    std::array<float, 5> outputs;  // the controller's start values
};
struct Wall {
    Vec2 point, normal;
};

struct Layout {
    std::vector<Disc> discs;
    std::vector<Rod> rods;
    std::vector<Link> links;
    std::vector<Walker> walkers;
    std::vector<Wall> walls;
    Vec2 low, high;  // the box the walls enclose
};

// Reads every creature, loose ball, capsule and wall of the world, in the
// world's body order. Expects axis-aligned walls only (the arena's box is taken
// from their points).
Layout readLayout(const World& world);

// Whether p lies more than half a unit outside the arena: a body that a peer
// lost through a wall.
bool outside(const Layout& layout, Vec2 p);

}  // namespace peers
