#pragma once

#include <new>

#include "bodies/Vec2.h"

// The collision tests as functions of numbers. They know
// nothing of bodies: the shape classes describe themselves with the small
// records below, call the function for their pair and turn its result into
// contact sides (bodies/ContactRecording.h). Unit tests call them directly.
//
// In every result the first shape is the one named first in the function's
// name (sign +1) and the normal points from the second shape towards the first.

// A disc: a ball.
struct DiscShape {
    Vec2 centre;
    double radius = 0.0;
};

// An unbounded straight wall: a border. `normal` points to the open side.
struct WallShape {
    Vec2 point;
    Vec2 normal;
};

// A capsule: the segment centre ± halfLength·axis swept by a disc of `radius`.
// `axis` is the capsule's (axisCos, axisSin), taken as it is.
struct CapsuleShape {
    Vec2 centre;
    Vec2 axis;
    double halfLength = 0.0;
    double radius = 0.0;
};

// Where on its shape a contact point lies: what the shape needs to pick the
// touch sensor there. The geometry does not know the sensor counts.
struct SensorSpot {
    enum Kind { None, BallRim, CapsuleEnd, CapsuleSide };
    Kind kind = None;
    Vec2 direction;     // BallRim: handed to Ball::sensorIndex; CapsuleEnd: to endSensorIndex
    int end = 0;        // CapsuleEnd: e (<= 0: the -h end)
    double side = 0.0;  // CapsuleSide: side value c (> 0: the left side)
    double t = 0.0;     // CapsuleSide: axial coordinate

    static SensorSpot none() { return {}; }
    static SensorSpot ballRim(const Vec2& direction) { return {BallRim, direction, 0, 0.0, 0.0}; }
    static SensorSpot capsuleEnd(const Vec2& direction, int end) {
        return {CapsuleEnd, direction, end, 0.0, 0.0};
    }
    static SensorSpot capsuleSide(double side, double t) {
        return {CapsuleSide, Vec2(), 0, side, t};
    }
};

// One shape's side of a contact point.
struct SideGeometry {
    Vec2 arm;           // contact point relative to the shape's centre, world axes
    bool edge = false;  // an EdgeContact: the force spreads from `sensor` to `sensorEnd`
    SensorSpot sensor;
    SensorSpot sensorEnd;  // edge sides only
};

// One contact point between two shapes.
struct ContactGeometry {
    Vec2 normal;            // unit, from the second shape towards the first
    SideGeometry first;     // sign +1
    SideGeometry second;    // sign -1
    double overlap = 0.0;   // 0 when the gap is not negative
};

// The contact points a test found: none (not touching), one, or two (lying along).
struct TouchPoints {
    int count = 0;
    // Only the first `count` exist. Most tests find their shapes apart, and
    // making two points up front (half a kilobyte, their vectors' table
    // pointers among it) cost more than the gap test itself.
    union {
        ContactGeometry points[2];
    };

    TouchPoints() {}  // no point is made yet
    TouchPoints(const TouchPoints& o) : count(o.count) {
        for (int i = 0; i < count; ++i) new (&points[i]) ContactGeometry(o.points[i]);
    }
    TouchPoints& operator=(const TouchPoints& o) {
        if (this != &o) {
            destroy();
            count = o.count;
            for (int i = 0; i < count; ++i) new (&points[i]) ContactGeometry(o.points[i]);
        }
        return *this;
    }
    ~TouchPoints() { destroy(); }

    explicit operator bool() const { return count > 0; }
    void add(const ContactGeometry& point) { new (&points[count++]) ContactGeometry(point); }

private:
    void destroy() {
        for (int i = 0; i < count; ++i) points[i].~ContactGeometry();
    }
};

// Ball-ball: contact for gap <= contactTolerance; roundOverlap.
// Coincident centres give the normal (1, 0).                     [Ball.cpp]
TouchPoints discDisc(const DiscShape& a, const DiscShape& b);
// Ball-border: contact for gap <= contactTolerance; flatOverlap.  [Ball.cpp]
TouchPoints discWall(const DiscShape& disc, const WallShape& wall);
// Capsule-ball: contact for gap < contactTolerance.    [Capsule.cpp]
TouchPoints capsuleDisc(const CapsuleShape& capsule, const DiscShape& disc);
// Capsule-border: one contact at an end, or two edge contacts when
// both ends are within the tolerance.                             [Capsule.cpp]
TouchPoints capsuleWall(const CapsuleShape& capsule, const WallShape& wall);
// Capsule-capsule: A first, B second.                  [CapsuleCollision.cpp]
TouchPoints capsuleCapsule(const CapsuleShape& a, const CapsuleShape& b);

// Capsule sensor indices as pure functions of the capsule's numbers;
// Capsule::endSensorIndex and sideSensorIndex call these.          [Capsule.cpp]
// -1 when endSensors is 0.
int capsuleEndSensor(const Vec2& v, int e, double angle, int sideSensors, int endSensors);
// -1 when sideSensors is 0.
int capsuleSideSensor(double c, double t, double halfLength, int sideSensors, int endSensors);
// Ball sensor index; Ball::sensorIndex calls it. -1 when sensorCount is 0. [Ball.cpp]
int ballSensor(const Vec2& p, double angle, double sensorPhase, int sensorCount);
