#pragma once

#include <string>
#include <vector>

#include "bodies/Body.h"
#include "draw/Colour.h"
#include "draw/Painter.h"
#include "dynamics/Contact.h"

// A box-shaped test body with unit mass and inertia. It appends "<operation> <name>"
// to a shared log for every call the world makes on it, so tests can check the
// order of a step's phases and the broad phase's pairs without real shapes. On
// request its collide reports one contact with the other body (this body first),
// and its collideMembers one contact of its own (no second side).
class ProbeBody : public Body {
public:
    using Log = std::vector<std::string>;

    Log* log;          // not owned; may be null
    Vec2 halfSize;     // the box is position ± halfSize
    bool contactOnCollide = false;
    bool contactOnCollideMembers = false;
    double contactOverlap = 0.0;   // overlap of the contacts it reports
    Vec2 controlForce;             // added to the force accumulator by control()
    std::vector<Body*> collidedWith;  // the other body of every collide call, in order
    int collideMembersCalls = 0;
    Vec2 forceSeen;                // force and torque as velocityFromForces found them
    double torqueSeen = 0.0;
    const double* dtSeen = nullptr;  // the reference integrate was given

    ProbeBody(const std::string& name, Vec2 centre, Vec2 halfSize, Log* log = nullptr)
        : Body(name, 0, 0.5, blackColour, transparentColour), log(log), halfSize(halfSize) {
        mass = 1.0;
        inertia = 1.0;
        position = centre;
        ProbeBody::updateExtents();
    }
    ~ProbeBody() override { record("destroy"); }

    // Moves the box without a step.
    void placeAt(Vec2 centre) {
        position = centre;
        updateExtents();
    }

    void draw(Painter& painter) override {
        record("draw");
        painter.drawRectangle(static_cast<float>(extentMin.x), static_cast<float>(extentMin.y),
                              static_cast<float>(2.0 * halfSize.x), static_cast<float>(2.0 * halfSize.y));
    }
    void updateExtents() override {
        extentMin = position - halfSize;
        extentMax = position + halfSize;
    }
    bool collide(Body& other, ContactList& list) override {
        record("collide", other.name);
        collidedWith.push_back(&other);
        if (!contactOnCollide) return false;
        auto* mine = new BodyContact(*this, +1, Vec2(), Vec2(1.0, 0.0), -1);
        auto* theirs = new BodyContact(other, -1, Vec2(), Vec2(1.0, 0.0), -1);
        addContact(list, mine, theirs, contactOverlap);
        return true;
    }
    void collideMembers(ContactList& list) override {
        record("collideMembers");
        ++collideMembersCalls;
        if (!contactOnCollideMembers) return;
        auto* mine = new BodyContact(*this, +1, Vec2(), Vec2(0.0, 1.0), -1);
        addContact(list, mine, nullptr, contactOverlap);
    }
    void clearContacts() override {
        record("clearContacts");
        Body::clearContacts();
    }
    void velocityFromForces(ContactSolver& solver) override {
        record("velocityFromForces");
        forceSeen = force;
        torqueSeen = torque;
        Body::velocityFromForces(solver);
    }
    void addContactRows(ContactSolver& solver, BodyContact& side) override {
        record("addContactRows");
        Body::addContactRows(solver, side);
    }
    void applyContactForces(ContactList& list) override {
        record("applyContactForces");
        Body::applyContactForces(list);
    }
    void control() override {
        record("control");
        force += controlForce;
    }
    void integrate(const double& dt) override {
        record("integrate");
        dtSeen = &dt;
        Body::integrate(dt);
    }
    bool hitTest(const Vec2& point, Vec2& local, Body*& hit) override {
        if (point.x < extentMin.x || point.x > extentMax.x || point.y < extentMin.y ||
            point.y > extentMax.y)
            return false;
        local = (point - position).rotated(-angle);
        hit = this;
        return true;
    }

private:
    void record(const char* operation, const std::string& other = "") {
        if (!log) return;
        std::string entry = std::string(operation) + " " + name;
        if (!other.empty()) entry += " " + other;
        log->push_back(entry);
    }
};
