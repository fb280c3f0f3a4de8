#include "dynamics/CompoundBody.h"

#include "bodies/Constants.h"
#include "draw/Painter.h"
#include "world/World.h"

CompoundBody::CompoundBody() : Body("", 0, 0.5, blackColour, transparentColour) {}

CompoundBody::~CompoundBody() {
    for (Body* member : members) delete member;
    members.clear();
    springs.clear();
}

void CompoundBody::draw(Painter& painter) {
    painter.setLineColour(Colour("lightGray"));
    for (const Spring& spring : springs) spring.draw(painter);
    for (Body* member : members) member->draw(painter);
}

void CompoundBody::registerLeaves(World& world) {
    for (Body* member : members) world.addLeafBody(member);
}

bool CompoundBody::collide(Body& other, ContactList& list) {
    bool touched = false;
    for (Body* member : members) {
        if (member->collide(other, list)) touched = true;
    }
    return touched;
}

// The compound's own position and velocity stay unused; only its extents matter,
// as the union of its members' boxes for the broad phase.
void CompoundBody::integrate(const double& dt) {
    extentMin = Vec2(infiniteExtent, infiniteExtent);
    extentMax = Vec2(-infiniteExtent, -infiniteExtent);
    for (Body* member : members) {
        member->integrate(dt);
        if (member->extentMin.x < extentMin.x) extentMin.x = member->extentMin.x;
        if (member->extentMin.y < extentMin.y) extentMin.y = member->extentMin.y;
        if (member->extentMax.x > extentMax.x) extentMax.x = member->extentMax.x;
        if (member->extentMax.y > extentMax.y) extentMax.y = member->extentMax.y;
    }
}

// Springs first, so that their forces join whatever else the members accumulated.
void CompoundBody::velocityFromForces(ContactSolver& solver) {
    for (Spring& spring : springs) spring.applyForce();
    for (Body* member : members) member->velocityFromForces(solver);
}

void CompoundBody::applyContactForces(ContactList& list) {
    for (Body* member : members) member->applyContactForces(list);
}

void CompoundBody::collideMembers(ContactList& list) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        for (std::size_t j = i + 1; j < members.size(); ++j) members[i]->collide(*members[j], list);
    }
}

void CompoundBody::clearContacts() {
    for (Body* member : members) member->clearContacts();
}

bool CompoundBody::hitTest(const Vec2& point, Vec2& local, Body*& hit) {
    for (Body* member : members) {
        if (member->hitTest(point, local, hit)) return true;
    }
    return false;
}
