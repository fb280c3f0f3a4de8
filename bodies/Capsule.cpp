#include "bodies/Capsule.h"

#include <cmath>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "bodies/ContactRecording.h"
#include "bodies/Overlap.h"
#include "bodies/Wrap.h"
#include "draw/Painter.h"

// ---- Sensor indices ----

namespace {

// floor(x) as an index in [0, count - 1]. The formulas only ever round up to
// count (which they turn into count - 1); the lower clamp (NaN included) keeps
// an axial coordinate that rounding put a hair outside [-h, h] on its run.
int clampedFloor(double x, int count) {
    const double k = std::floor(x);
    if (!(k >= 0.0)) return 0;
    if (k >= count) return count - 1;
    return static_cast<int>(k);
}

}  // namespace

int capsuleEndSensor(const Vec2& v, int e, double angle, int sideSensors, int endSensors) {
    if (endSensors == 0) return -1;
    const bool minusEnd = e <= 0;
    const int base = minusEnd ? sideSensors : 2 * sideSensors + endSensors;
    const double offset = minusEnd ? pi * 0.5 : pi * 1.5;
    // A fraction of a full turn, not of the half turn an end covers: deliberate,
    // so the outer half of an end reaches only its first N/2 indices.
    double f = (std::atan2(v.y, v.x) - (offset + angle)) * 0.15915494309189535;
    f = wrapTurn(f);
    return base + clampedFloor(f * endSensors, endSensors);
}

int capsuleSideSensor(double c, double t, double halfLength, int sideSensors, int endSensors) {
    if (sideSensors == 0) return -1;
    const double h = halfLength;
    if (c > 0.0) return clampedFloor((h - t) * 0.5 / h * sideSensors, sideSensors);  // left
    return clampedFloor(sideSensors * ((t + h) * 0.5 / h), sideSensors) + sideSensors + endSensors;
}

// ---- Geometry ----

TouchPoints capsuleDisc(const CapsuleShape& capsule, const DiscShape& disc) {
    TouchPoints touch;
    const Vec2& dir = capsule.axis;
    const double h = capsule.halfLength;
    const double r = capsule.radius;
    const Vec2 d = disc.centre - capsule.centre;

    // Distance of the disc's centre from the axis line first: most pairs stop here.
    double dist = std::fabs(d.x * dir.y - d.y * dir.x);
    double gap = dist - r - disc.radius;
    if (gap >= contactTolerance) return touch;

    const double t = d.y * dir.y + d.x * dir.x;
    double tc = t;
    bool atEnd = false;
    SensorSpot spot;
    if (t > h || t < -h) {
        const int e = t > h ? +1 : -1;
        const Vec2 fromEnd = t > h ? d - dir * h : d + dir * h;
        dist = fromEnd.length();
        gap = dist - r - disc.radius;
        if (gap >= contactTolerance) return touch;
        tc = e * h;
        atEnd = true;
        spot = SensorSpot::capsuleEnd(fromEnd, e);
    } else {
        spot = SensorSpot::capsuleSide(cross(dir, d), t);  // t = ±h exactly is a side contact
    }

    ContactGeometry p;
    if (gap >= 0.0)
        p.overlap = 0.0;
    else if (atEnd)
        p.overlap = roundOverlap(-gap, dist, r, disc.radius);
    else
        p.overlap = flatOverlap(-gap, disc.radius, dist - r);

    const Vec2 toAxis = capsule.centre + dir * tc - disc.centre;
    const double length = toAxis.length();
    // Centre on the axis: the capsule's left normal, so the contact point lies on
    // its right side, the side whose sensor c = 0 selects.
    p.normal = length != 0.0 ? Vec2(toAxis.x / length, toAxis.y / length) : Vec2(-dir.y, dir.x);
    p.first.arm = dir * tc - p.normal * r;
    p.first.sensor = spot;
    p.second.arm = p.normal * disc.radius;
    p.second.sensor = SensorSpot::ballRim(p.normal);
    touch.add(p);
    return touch;
}

TouchPoints capsuleWall(const CapsuleShape& capsule, const WallShape& wall) {
    TouchPoints touch;
    const Vec2& dir = capsule.axis;
    const Vec2& n = wall.normal;
    const double h = capsule.halfLength;
    const double r = capsule.radius;

    const double sPlus = dot(capsule.centre + dir * h - wall.point, n);
    const double sMinus = dot(capsule.centre - dir * h - wall.point, n);
    const double gapPlus = sPlus - r;
    const double gapMinus = sMinus - r;
    const double m = gapPlus < gapMinus ? gapPlus : gapMinus;
    if (m >= contactTolerance) return touch;

    const Vec2 rn = n * (-r);  // from an end centre to its surface point facing the wall
    ContactGeometry p;
    p.normal = n;
    p.second.arm = Vec2();

    if (gapPlus < contactTolerance && gapMinus < contactTolerance) {
        // Lying along the wall: one edge contact under each end, their runs opposite.
        p.overlap = m < 0.0 ? h * (-m) : 0.0;
        const double c = cross(dir, rn);
        const SensorSpot atPlus = SensorSpot::capsuleSide(c, h);
        const SensorSpot atMinus = SensorSpot::capsuleSide(c, -h);
        p.first.edge = true;
        p.first.arm = dir * h + rn;
        p.first.sensor = atPlus;
        p.first.sensorEnd = atMinus;
        touch.add(p);
        p.first.arm = dir * (-h) + rn;
        p.first.sensor = atMinus;
        p.first.sensorEnd = atPlus;
        touch.add(p);
        return touch;
    }

    const bool plusEnd = gapPlus < gapMinus;
    const double s = plusEnd ? sPlus : sMinus;
    p.overlap = m < 0.0 ? wallOverlap(-m, r, s) : 0.0;
    p.first.arm = (plusEnd ? dir * h : dir * (-h)) + rn;
    p.first.sensor = SensorSpot::capsuleEnd(rn, plusEnd ? +1 : -1);
    touch.add(p);
    return touch;
}

// ---- Capsule ----

Capsule::Capsule(double halfLength, double radius, double x, double y, double angle,
                 const std::string& name, int sideSensors, int endSensors, double sensorFullScale,
                 Colour lineColour, Colour fillColour)
    : Body(name, 2 * (sideSensors + endSensors), sensorFullScale, lineColour, fillColour),
      halfLength(halfLength),
      radius(radius),
      axisCos(1.0),
      axisSin(0.0),
      sideSensors(sideSensors),
      endSensors(endSensors) {
    position = Vec2(x, y);
    this->angle = angle;
    computeMass(defaultDensity);
    computeInertia();
    updateExtents();
}

void Capsule::draw(Painter& painter) {
    painter.setLineColour(lineColour);
    painter.setFillColour(fillColour);
    painter.drawCapsule(static_cast<float>(position.x), static_cast<float>(position.y),
                        static_cast<float>(halfLength), static_cast<float>(radius),
                        static_cast<float>(angle));
}

bool Capsule::collide(Body& other, ContactList& list) { return other.collideCapsule(*this, list); }

bool Capsule::collideBall(Ball& ball, ContactList& list) {
    return recordContacts(capsuleDisc(shapeOf(*this), shapeOf(ball)), *this, ball, list);
}

bool Capsule::collideBorder(Border& border, ContactList& list) {
    return recordContacts(capsuleWall(shapeOf(*this), shapeOf(border)), *this, border, list);
}

// The area 4hr + πr² times the density.
void Capsule::computeMass(double density) {
    mass = (halfLength * 4.0 + radius * pi) * density * radius;
}

void Capsule::computeInertia() {
    inertia = (halfLength * halfLength * 8.0 + radius * radius * 5.0) * mass * (1.0 / 6.0);
}

void Capsule::updateExtents() {
    axisCos = std::cos(angle);
    axisSin = std::sin(angle);
    const double ex = (extentMargin + radius) + std::fabs(axisCos * halfLength);
    const double ey = (extentMargin + radius) + std::fabs(axisSin * halfLength);
    extentMin = Vec2(position.x - ex, position.y - ey);
    extentMax = Vec2(position.x + ex, position.y + ey);
}

void Capsule::senseContact(const BodyContact& side) {
    if (side.sensor < 0) return;
    if (side.kind == PointContact) {
        sensePoint(side);
        return;
    }
    // An edge side ramps its force over the run from `sensor` (nothing) to `sensorEnd` (most).
    const int diff = side.sensorEnd - side.sensor;
    const int step = diff > 0 ? 1 : -1;
    const int m = diff > 0 ? diff : -diff;
    auto add = [this](int index, double amount) {
        if (index < 0 || index >= sensorCount) return;
        double& reading = sensors[static_cast<std::size_t>(index)];
        reading += amount;
        if (reading > 1.0) reading = 1.0;
    };
    if (m == 0) {
        // A run of one sensor: the ramp below puts force/fullScale·0.25 in total on
        // any run, so this one sensor takes that same total.
        add(side.sensor, side.force / sensorFullScale * 0.25);
        return;
    }
    const int count = m + 1;
    const double q = (side.force / sensorFullScale) * 0.5 / count / m;
    for (int k = 0; k < count; ++k) add(side.sensor + k * step, k * q);
}

bool Capsule::hitTest(const Vec2& point, Vec2& local, Body*& hit) {
    const Vec2 d = point - position;
    if (std::fabs(d.x * axisSin - d.y * axisCos) > radius) return false;
    const double t = d.y * axisSin + d.x * axisCos;
    if (t > halfLength && (d - axis() * halfLength).length() > radius) return false;
    if (t < -halfLength && (d + axis() * halfLength).length() > radius) return false;
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    local = Vec2(d.x * c - d.y * s, d.y * c + d.x * s);
    hit = this;
    return true;
}

int Capsule::endSensorIndex(const Vec2& v, int e) const {
    return capsuleEndSensor(v, e, angle, sideSensors, endSensors);
}

int Capsule::sideSensorIndex(double c, double t) const {
    return capsuleSideSensor(c, t, halfLength, sideSensors, endSensors);
}

int Capsule::sideSensorIndex(const Vec2& p, double t) const {
    return sideSensorIndex(axisCos * p.y - axisSin * p.x, t);
}
