#pragma once

#include "bodies/Body.h"

// A rigid disc. Owns the ball-ball and ball-border collision tests.
class Ball : public Body {
public:
    double radius;       // world units
    double sensorPhase;  // angle in the ball's frame where sensor 0's arc begins

    // Mass and inertia follow from defaultDensity; the extents are set at once.
    Ball(double radius, double x, double y, const std::string& name, int sensorCount,
         double sensorPhase, double sensorFullScale, Colour lineColour, Colour fillColour);

    void draw(Painter& painter) override;
    bool collide(Body& other, ContactList& list) override;
    // This ball first (sign +1), the other second; contact for gap <= contactTolerance.
    bool collideBall(Ball& other, ContactList& list) override;
    // The ball first, the border second; contact for gap <= contactTolerance.
    bool collideBorder(Border& border, ContactList& list) override;
    void computeMass(double density) override;
    void computeInertia() override;
    bool isBall() override;
    void updateExtents() override;
    void senseContact(const BodyContact& side) override;
    bool hitTest(const Vec2& point, Vec2& local, Body*& hit) override;

    // The touch sensor that a point p (relative to the centre, world axes) falls on; -1 for none.
    int sensorIndex(const Vec2& p) const;
};
