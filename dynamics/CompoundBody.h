#pragma once

#include <vector>

#include "bodies/Body.h"
#include "dynamics/Spring.h"

// A body made of member bodies joined by springs. It has no shape of its own:
// its members collide, bear contacts and move; its extents are their union.
// Member tests are skipped for pairs whose boxes lie more than contactTolerance
// apart, so members must keep their extents current and enclose their shapes,
// as the broad phase already requires of every body.
class CompoundBody : public Body {
public:
    std::vector<Body*> members;   // owned, in order of addition
    std::vector<Spring> springs;  // in order of addition; each joins two members

    CompoundBody();
    // Deletes every member, then the springs.
    ~CompoundBody() override;

    void draw(Painter& painter) override;
    void registerLeaves(World& world) override;
    // Each member whose box may touch other's runs its test with other.
    bool collide(Body& other, ContactList& list) override;
    void integrate(const double& dt) override;
    void velocityFromForces(ContactSolver& solver) override;
    void applyContactForces(ContactList& list) override;
    // Each pair of members whose boxes may touch runs its test, in nested order.
    void collideMembers(ContactList& list) override;
    void clearContacts() override;
    bool hitTest(const Vec2& point, Vec2& local, Body*& hit) override;

    // Until the compound first moves, its own box is unbounded: the broad phase
    // would pair it with every body. This gives the box a pair needs for any
    // member test to find a contact: the union of the members' boxes widened by
    // contactTolerance on every side (the member tests allow that much between
    // boxes). False once the compound has moved, or without members.
    bool reachBeforeFirstMove(Vec2& low, Vec2& high) const override;

private:
    bool moved = false;  // integrate has run at least once
};
