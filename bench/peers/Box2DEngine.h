#pragma once

// Box2D (Debian's libbox2d-dev) running the layout, matched to this program as
// PeerMatching.h says, with its springs as constraints or as forces.

#include <box2d/box2d.h>

#include <vector>

#include "bench/peers/Engine.h"
#include "bench/peers/Layout.h"
#include "bench/peers/PeerController.h"
#include "bench/peers/PeerMatching.h"

namespace peers {

class Box2DEngine : public Engine {
public:
    // Builds the layout's bodies, walls and springs (soft distance joints, or
    // forces applied before each step); layout (not owned) must outlive the
    // engine. Creature i's controller is seeded with seed + i.
    Box2DEngine(const Layout& layout, unsigned int seed, Springs springs);

    void step() override;
    double memberSpeed() const override;
    int escaped() const override;

private:
    static b2Vec2 vec(Vec2 v) { return b2Vec2(float(v.x), float(v.y)); }
    static Vec2 position(const b2Body* b) { return Vec2(b->GetPosition().x, b->GetPosition().y); }
    Vec2 position(int disc) const { return position(discs[std::size_t(disc)]); }
    // This program's mass and inertia, set once the fixtures (which reset them) are made.
    static void setMass(b2Body* body, double mass, double inertia);
    // One shared definition, filled anew on each call; used before the next call.
    static b2FixtureDef* frictionless(const b2Shape* shape);
    b2Body* makeBody(double x, double y, double angle);
    // Springs as forces: each link's force added to its two discs at their centres.
    void applySpringForces();

    const Layout& layout;
    b2World world;
    std::vector<b2Body*> discs;  // owned by world
    Springs springs;
    std::vector<b2DistanceJoint*> links;  // springs as constraints: one per layout link, owned by world
    // Springs as forces: one per layout link, in its order, with its two discs
    // (owned by world) and the rest length (the mouths' change each step).
    struct ForceLink {
        b2Body* a;
        b2Body* b;
        double restLength, stiffness, damping;
    };
    std::vector<ForceLink> forceLinks;
    std::vector<PeerController> controllers;
    std::vector<Vec2> forces;
};

}  // namespace peers
