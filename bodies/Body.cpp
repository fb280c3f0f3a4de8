/*
 * Gives bodies their default part in a step: force and torque become velocity, solved contact
 * forces correct it, and the position advances. velocityFromForces must come before
 * addContactRows, which reads the new velocity, and applyContactForces needs the forces solved
 * from those rows. The contacts list links these stages until clearContacts empties it.
 */
#include "bodies/Body.h"

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "bodies/Wrap.h"
// Upward on purpose: a body adds its own part of a contact row
// (addContactRows(ContactSolver&)) and registers its leaves with the world
// (registerLeaves(World&)), so the layers above need not know each shape.
#include "dynamics/solver/ContactSolver.h"
#include "world/World.h"

Body::Body(const std::string& name, int sensorCount, double sensorFullScale, Colour lineColour,
           Colour fillColour)
    : Drawable(lineColour, fillColour),
      extentMin(-infiniteExtent, -infiniteExtent),
      extentMax(infiniteExtent, infiniteExtent),
      name(name),
      sensors(static_cast<std::size_t>(sensorCount > 0 ? sensorCount : 0), 0.0),
      sensorFullScale(sensorFullScale),
      sensorCount(sensorCount) {}

// The derived part is already gone here, so only this class's version can run; the qualified name
// makes that plain.
Body::~Body() { Body::clearContacts(); }

void Body::registerLeaves(World& world) { world.addLeafBody(this); }

// Hands the pair back to the capsule's own collide. One of the two shapes must override its test
// for the other, or the defaults would call each other without end.
bool Body::collideCapsule(Capsule& capsule, ContactList& list) {
    return collide(capsule, list);
}

bool Body::collideBall(Ball& ball, ContactList& list) {
    return collide(ball, list);
}

bool Body::collideBorder(Border& border, ContactList& list) {
    return collide(border, list);
}

void Body::computeMass(double) { mass = 1.0; }

void Body::computeInertia() { inertia = 1.0; }

bool Body::isBall() { return false; }

void Body::integrate(const double& dt) {
    previousPosition = position;
    position.x += velocity.x * dt;
    position.y += velocity.y * dt;
    previousAngle = angle;
    angle += angularVelocity * dt;
    angle = wrapAngle(angle);
    updateExtents();
}

// Goes back one step only, since integrate keeps a single earlier state.
void Body::undoIntegrate() {
    position = previousPosition;
    angle = previousAngle;
    updateExtents();
}

void Body::updateExtents() {}

void Body::velocityFromForces(ContactSolver&) {
    velocity.x = force.x / mass;
    velocity.y = force.y / mass;
    angularVelocity = torque / inertia;
    force = Vec2();
    torque = 0.0;
}

void Body::applyContactForces(ContactList&) {
    for (const BodyContact* s : contacts) {
        const double f = s->force;
        const double k = s->sign * f / mass;
        velocity += s->normal * k;
        angularVelocity += s->sign * s->armCrossNormal * f / inertia;
    }
    updateSensors();
}

void Body::updateSensors() {
    if (sensorCount == 0) return;
    for (const BodyContact* s : contacts) senseContact(*s);
}

void Body::senseContact(const BodyContact&) {}

void Body::control() {}

void Body::collideMembers(ContactList&) {}

void Body::clearContacts() {
    for (BodyContact* s : contacts) {
        if (!s->inArena) delete s;
    }
    contacts.clear();
    clearSensors();
}

void Body::clearSensors() {
    for (double& reading : sensors) reading = 0.0;
}

// Couples c's contact with every contact of this body, c included. For a body of mass 2, two sides
// of equal sign and normal with no arms give 1 / 2 = 0.5.
void Body::addContactRows(ContactSolver& solver, BodyContact& c) {
    const int i = c.index;
    for (const BodyContact* q : contacts) {
        solver.addEntry(i, q->index,
                        c.sign * q->sign *
                            (dot(q->normal, c.normal) / mass +
                             q->armCrossNormal * c.armCrossNormal / inertia));
    }
    solver.freeVelocity[static_cast<std::size_t>(i)] +=
        c.sign * (dot(velocity, c.normal) + angularVelocity * c.armCrossNormal);
}

bool Body::hitTest(const Vec2&, Vec2&, Body*&) { return false; }
bool Body::reachBeforeFirstMove(Vec2&, Vec2&) const { return false; }

// Contacts on one sensor add up: with full scale 0.5, forces 0.2 and 0.4 give 0.4, then 1.2,
// capped at 1.
void Body::sensePoint(const BodyContact& side) {
    if (side.sensor < 0 || side.sensor >= sensorCount) return;
    double& reading = sensors[static_cast<std::size_t>(side.sensor)];
    reading += side.force / sensorFullScale;
    if (reading > 1.0) reading = 1.0;
}
