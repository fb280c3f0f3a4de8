#include "dynamics/CompoundBody.h"

#include "bodies/Constants.h"
#include "draw/Painter.h"
// Upward on purpose: a compound registers its members with the world as leaves
// (registerLeaves(World&)).
#include "world/World.h"

namespace {

// Whether a and b could touch, judged by their boxes. Shapes touch up to
// contactTolerance apart; a ball's or capsule's box is widened by half of that
// and a wall's not at all, so the boxes are compared with the whole tolerance to
// spare. That also dwarfs any rounding of the corners, so a pair this skips is
// one whose own test would have found nothing: the contacts stay the same.
bool boxesMayTouch(const Body& a, const Body& b) {
    return a.extentMin.x <= b.extentMax.x + contactTolerance && b.extentMin.x <= a.extentMax.x + contactTolerance &&
           a.extentMin.y <= b.extentMax.y + contactTolerance && b.extentMin.y <= a.extentMax.y + contactTolerance;
}

}  // namespace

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

// Against another compound this is reached twice: once with the other compound,
// whose box is the union of its members', then from each member that may touch
// it, with that member; so member pairs far apart cost one box check each.
bool CompoundBody::collide(Body& other, ContactList& list) {
    bool touched = false;
    for (Body* member : members) {
        if (boxesMayTouch(*member, other) && member->collide(other, list)) touched = true;
    }
    return touched;
}

// The compound's own position and velocity stay unused; only its extents matter,
// as the union of its members' boxes for the broad phase.
void CompoundBody::integrate(const double& dt) {
    moved = true;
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

bool CompoundBody::reachBeforeFirstMove(Vec2& low, Vec2& high) const {
    if (moved || members.empty()) return false;
    low = Vec2(infiniteExtent, infiniteExtent);
    high = Vec2(-infiniteExtent, -infiniteExtent);
    for (const Body* member : members) {
        if (member->extentMin.x < low.x) low.x = member->extentMin.x;
        if (member->extentMin.y < low.y) low.y = member->extentMin.y;
        if (member->extentMax.x > high.x) high.x = member->extentMax.x;
        if (member->extentMax.y > high.y) high.y = member->extentMax.y;
    }
    low = Vec2(low.x - contactTolerance, low.y - contactTolerance);
    high = Vec2(high.x + contactTolerance, high.y + contactTolerance);
    return true;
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
        for (std::size_t j = i + 1; j < members.size(); ++j) {
            if (boxesMayTouch(*members[i], *members[j])) members[i]->collide(*members[j], list);
        }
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
