#pragma once

// Chipmunk2D (Debian's libchipmunk-dev) running the layout, matched to this
// program as PeerMatching.h says, with its springs as constraints or as forces.

#include <chipmunk/chipmunk.h>

#include <vector>

#include "bench/peers/Engine.h"
#include "bench/peers/Layout.h"
#include "bench/peers/PeerController.h"
#include "bench/peers/PeerMatching.h"

namespace peers {

class ChipmunkEngine : public Engine {
public:
    // Builds the layout's bodies, walls and springs (damped springs in the
    // space, or forces applied before each step); layout (not owned) must
    // outlive the engine. Creature i's controller is seeded with seed + i.
    ChipmunkEngine(const Layout& layout, unsigned int seed, Springs springs);
    ~ChipmunkEngine() override;
    ChipmunkEngine(const ChipmunkEngine&) = delete;
    ChipmunkEngine& operator=(const ChipmunkEngine&) = delete;

    void step() override;
    double memberSpeed() const override;
    int escaped() const override;

private:
    static cpVect vec(Vec2 v) { return cpv(v.x, v.y); }
    static Vec2 position(const cpBody* b) {
        const cpVect p = cpBodyGetPosition(b);
        return Vec2(p.x, p.y);
    }
    void add(cpShape* shape);
    cpBody* makeBody(double x, double y, double angle, double mass, double inertia);
    // Springs as forces: each link's force added to its two discs at their centres.
    void applySpringForces();

    // The engine owns the space and everything in it; Chipmunk leaves freeing
    // the bodies, shapes and constraints to its caller.
    const Layout& layout;
    cpSpace* space;
    std::vector<cpBody*> bodies;
    std::vector<cpBody*> discs;  // the layout's discs, also in bodies
    std::vector<cpShape*> shapes;
    Springs springs;
    std::vector<cpConstraint*> links;  // springs as constraints: one per layout link
    // Springs as forces: one per layout link, in its order, with its two discs
    // (owned by the space) and the rest length (the mouths' change each step).
    struct ForceLink {
        cpBody* a;
        cpBody* b;
        double restLength, stiffness, damping;
    };
    std::vector<ForceLink> forceLinks;
    std::vector<PeerController> controllers;
    std::vector<Vec2> forces;
};

}  // namespace peers
