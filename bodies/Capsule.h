#pragma once

#include "bodies/Body.h"

// A segment swept by a disc: two straight sides joined by two rounded ends.
// Owns every collision test that involves a capsule.
//
// Sensors form one counter-clockwise ring of 2·(S + N) indices: the left side
// from the +h end (0..S-1), the -h end (S..S+N-1), the right side from the -h
// end (S+N..2S+N-1), the +h end (2S+N..2S+2N-1).
class Capsule : public Body {
public:
    double halfLength;  // h: half the axis segment
    double radius;      // r: half the width
    double axisCos;     // cos(angle), refreshed by updateExtents
    double axisSin;     // sin(angle), refreshed by updateExtents
    int sideSensors;    // S
    int endSensors;     // N

    Capsule(double halfLength, double radius, double x, double y, double angle,
            const std::string& name, int sideSensors, int endSensors, double sensorFullScale,
            Colour lineColour, Colour fillColour);

    void draw(Painter& painter) override;
    bool collide(Body& other, ContactList& list) override;
    // This capsule is A (first side), the other B; contact for gap < contactTolerance.
    bool collideCapsule(Capsule& other, ContactList& list) override;
    // The capsule first, the ball second; contact for gap < contactTolerance.
    bool collideBall(Ball& ball, ContactList& list) override;
    // The capsule first, the border second: one contact at an end or two along the wall.
    bool collideBorder(Border& border, ContactList& list) override;
    void computeMass(double density) override;
    void computeInertia() override;
    void updateExtents() override;
    void senseContact(const BodyContact& side) override;
    bool hitTest(const Vec2& point, Vec2& local, Body*& hit) override;

    Vec2 axis() const { return {axisCos, axisSin}; }
    // Sensor of direction v on the end e (e <= 0: the -h end, else the +h end); -1 when N is 0.
    int endSensorIndex(const Vec2& v, int e) const;
    // Sensor at axial coordinate t on the side given by c (c > 0: left); -1 when S is 0.
    int sideSensorIndex(double c, double t) const;
    // The same for a point p relative to the centre: c = cross(axis, p).
    int sideSensorIndex(const Vec2& p, double t) const;
};
