#pragma once

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/CollisionGeometry.h"
#include "dynamics/Contact.h"
#include "dynamics/ContactSideArena.h"

// The bridge between the shape classes and bodies/CollisionGeometry.h: each shape
// describes itself as numbers, and the result of a geometric test becomes
// contacts by the common recipe:
// for each point, the side on the first body (sign +1), then the side on the
// second (sign -1), both attached to their bodies, then one Contact appended to
// the list. A side is made in its body's world's arena, or on the heap (owned by
// the body) when the body is in no world; on a thread that collects for a world
// stepping on several threads (ContactSideArena::Collecting), in that thread's
// arena and unattached, for the world to attach in order. Only the shape
// classes' collision tests use it.

inline DiscShape shapeOf(const Ball& ball) { return {ball.position, ball.radius}; }
inline WallShape shapeOf(const Border& border) { return {border.position, border.wallNormal}; }
inline CapsuleShape shapeOf(const Capsule& capsule) {
    return {capsule.position, capsule.axis(), capsule.halfLength, capsule.radius};
}

// The touch sensor of a spot on each kind of shape; -1 where the shape has none.
inline int sensorOf(const Ball& ball, const SensorSpot& spot) {
    return spot.kind == SensorSpot::BallRim ? ball.sensorIndex(spot.direction) : -1;
}

inline int sensorOf(const Capsule& capsule, const SensorSpot& spot) {
    switch (spot.kind) {
        case SensorSpot::CapsuleEnd: return capsule.endSensorIndex(spot.direction, spot.end);
        case SensorSpot::CapsuleSide: return capsule.sideSensorIndex(spot.side, spot.t);
        default: return -1;
    }
}

inline int sensorOf(const Border&, const SensorSpot&) { return -1; }

template <class Shape>
BodyContact* makeSide(Shape& body, int sign, const Vec2& normal, const SideGeometry& side) {
    const int sensor = sensorOf(body, side.sensor);
    ContactSideArena* arena = body.sideArena;
    ContactSideArena* collector = arena ? ContactSideArena::collector() : nullptr;
    if (side.edge) {
        const int sensorEnd = sensorOf(body, side.sensorEnd);
        if (collector) return collector->makeUnattached(body, sign, side.arm, normal, sensor, sensorEnd);
        if (arena) return arena->make(body, sign, side.arm, normal, sensor, sensorEnd);
        return new BodyContact(body, sign, side.arm, normal, sensor, sensorEnd);
    }
    if (collector) return collector->makeUnattached(body, sign, side.arm, normal, sensor);
    if (arena) return arena->make(body, sign, side.arm, normal, sensor);
    return new BodyContact(body, sign, side.arm, normal, sensor);
}

// Records every point of `touch` between `first` and `second`; returns whether there was any.
template <class First, class Second>
bool recordContacts(const TouchPoints& touch, First& first, Second& second, ContactList& list) {
    for (int i = 0; i < touch.count; ++i) {
        const ContactGeometry& p = touch.points[i];
        BodyContact* a = makeSide(first, +1, p.normal, p.first);
        BodyContact* b = makeSide(second, -1, p.normal, p.second);
        addContact(list, a, b, p.overlap);
    }
    return touch.count > 0;
}
