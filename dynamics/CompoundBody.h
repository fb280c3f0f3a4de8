#pragma once

#include <vector>

#include "bodies/Body.h"
#include "dynamics/Spring.h"

// A body made of member bodies joined by springs. It has no shape of its own:
// its members collide, bear contacts and move; its extents are their union.
class CompoundBody : public Body {
public:
    std::vector<Body*> members;   // owned, in order of addition
    std::vector<Spring> springs;  // in order of addition; each joins two members

    CompoundBody();
    // Deletes every member, then the springs.
    ~CompoundBody() override;

    void draw(Painter& painter) override;
    void registerLeaves(World& world) override;
    bool collide(Body& other, ContactList& list) override;
    void integrate(const double& dt) override;
    void velocityFromForces(ContactSolver& solver) override;
    void applyContactForces(ContactList& list) override;
    void collideMembers(ContactList& list) override;
    void clearContacts() override;
    bool hitTest(const Vec2& point, Vec2& local, Body*& hit) override;
};
