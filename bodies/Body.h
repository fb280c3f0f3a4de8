#pragma once

#include <string>
#include <vector>

#include "bodies/Drawable.h"
#include "bodies/Vec2.h"
#include "dynamics/Contact.h"

class Ball;
class Border;
class Capsule;
class ContactSideArena;
class ContactSolver;
class Painter;
class World;

// A simulated object. The dynamics are first order: every step the velocity is
// set afresh from the force accumulated in that step over the mass (and the
// angular velocity from the torque over the inertia), corrected by the contact
// forces, and the position then advances by velocity times the time step.
//
// Collision tests are found by double dispatch: `collide` on a concrete shape
// calls the other body's operation for its own kind (collideBall, collideCapsule,
// collideBorder). A shape that has no test for the pair reverses the call by
// returning its own `collide`, which lands in the other body where the test is.
//
// Not thread-safe: the world's callers keep step, draw and mouse calls apart.
class Body : public Drawable {
public:
    Vec2 position;               // centre
    Vec2 previousPosition;       // position before the last integrate
    Vec2 velocity;
    double mass = 0.0;
    double angle = 0.0;          // radians, kept in [0, 2π]
    double previousAngle = 0.0;  // angle before the last integrate
    double angularVelocity = 0.0;  // counter-clockwise positive
    double inertia = 0.0;        // moment of inertia about the centre
    Vec2 force;                  // accumulated during the current step
    double torque = 0.0;         // accumulated during the current step
    Vec2 extentMin;              // lower-left corner of the axis-aligned box
    Vec2 extentMax;              // upper-right corner of the axis-aligned box
    std::vector<BodyContact*> contacts;  // this body's sides of this step's contacts; owns those not inArena
    std::string name;
    std::vector<double> sensors;  // sensorCount touch readings in [0, 1]; empty when none
    double sensorFullScale;       // contact force that reads as 1.0
    int sensorCount;

    Body(const std::string& name, int sensorCount, double sensorFullScale, Colour lineColour,
         Colour fillColour);
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    // Deletes the remaining contact sides that it owns.
    ~Body() override;

    void draw(Painter& painter) override = 0;
    // Registers this body as a leaf of the world (compound bodies register their members).
    virtual void registerLeaves(World& world);
    // The collision test of this body with a body of the named kind; appends contacts
    // to the list and returns whether the two touch.
    virtual bool collideCapsule(Capsule& capsule, ContactList& list);
    virtual bool collideBall(Ball& ball, ContactList& list);
    virtual bool collideBorder(Border& border, ContactList& list);
    virtual bool collide(Body& other, ContactList& list) = 0;
    virtual void computeMass(double density);
    virtual void computeInertia();
    virtual bool isBall();
    virtual void integrate(const double& dt);
    virtual void undoIntegrate();
    virtual void updateExtents();
    // velocity = force / mass, angularVelocity = torque / inertia; clears the accumulators.
    virtual void velocityFromForces(ContactSolver& solver);
    // Adds the solved forces of this body's sides to its velocities, then updateSensors.
    virtual void applyContactForces(ContactList& list);
    virtual void updateSensors();
    virtual void senseContact(const BodyContact& side);
    // Once per step, after the contact forces: the hook of self-driven bodies.
    virtual void control();
    virtual void collideMembers(ContactList& list);
    virtual void clearContacts();
    virtual void clearSensors();
    // Adds this body's part of the solver's row for `side` (one of this body's sides).
    virtual void addContactRows(ContactSolver& solver, BodyContact& side);
    // When `point` lies on the body: local = the point in the body's own frame
    // (offset from the centre turned back by angle), hit = the body, returns true.
    // Otherwise returns false and leaves the outputs untouched.
    virtual bool hitTest(const Vec2& point, Vec2& local, Body*& hit);
    // For a body whose box is still unbounded (a compound that has not moved
    // yet): fills in the box its pairs need and returns true. The broad phase
    // asks every body the same way and never needs to know the kind. False by
    // default, leaving low and high untouched.
    virtual bool reachBeforeFirstMove(Vec2& low, Vec2& high) const;

    // Position of this body in its world's list of top-level bodies; -1 until added.
    // The broad phase orders pairs by it, so that runs are reproducible.
    int registrationIndex = -1;
    // Where the shape tests make this body's contact sides: the world's arena once
    // the body is registered with a world (not owned); null: on the heap.
    ContactSideArena* sideArena = nullptr;

protected:
    // The point-side sensor rule: reading[side.sensor] += force / full scale, capped at 1.
    void sensePoint(const BodyContact& side);
};
