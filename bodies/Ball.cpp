/*
 * Implements a circular body: its disc contacts against other discs and walls, its mass
 * properties, its bounding box and the lookup of which rim sensor a point falls on. Collision goes
 * through a second virtual call, so the body passed to collide ends up as the first side of the
 * recorded contact. The disc functions only compute geometry and return an empty result when
 * nothing touches; recordContacts receives that result with both bodies and the list.
 */
#include "bodies/Ball.h"

#include <cmath>

#include "bodies/Border.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "bodies/ContactRecording.h"
#include "bodies/Overlap.h"
#include "bodies/Wrap.h"
#include "draw/Painter.h"

// ---- Geometry ----

int ballSensor(const Vec2& p, double angle, double sensorPhase, int sensorCount) {
    if (sensorCount == 0) return -1;
    // Measures the direction of p from sensor 0's start, in turns rather than radians. With 4
    // sensors, phase and angle 0, p = (0, 1) gives t = 0.25 and so sensor 1.
    double t = (std::atan2(p.y, p.x) - (sensorPhase + angle)) * 0.15915494309189535;
    t = wrapTurn(t);
    // A non-finite angle gives no arc; sensor 0 stands in, as a NaN must not reach the cast.
    if (!(t >= 0.0)) return 0;
    const int k = static_cast<int>(std::floor(t * sensorCount));
    // t * N may round up to N for t just below 1: that point belongs to the last arc.
    return k < sensorCount ? k : sensorCount - 1;
}

TouchPoints discDisc(const DiscShape& a, const DiscShape& b) {
    TouchPoints touch;
    const double dx = b.centre.x - a.centre.x;
    const double dy = b.centre.y - a.centre.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double gap = d - a.radius - b.radius;
    // Discs slightly apart still count as touching, within the tolerance; their overlap is then
    // reported as 0, never negative.
    if (gap > contactTolerance) return touch;

    // The normal points from b towards a, hence the negative arm for a and the positive one for b:
    // each runs from its own centre to its rim.
    const Vec2 between = a.centre - b.centre;
    const double length = between.length();
    // Coincident centres give no direction: push the first ball along +x.
    const Vec2 n = length != 0.0 ? Vec2(between.x / length, between.y / length) : Vec2(1.0, 0.0);

    ContactGeometry p;
    p.normal = n;
    p.first.arm = n * (-a.radius);
    p.first.sensor = SensorSpot::ballRim(p.first.arm);
    p.second.arm = n * b.radius;
    p.second.sensor = SensorSpot::ballRim(p.second.arm);
    // Radii 1 and 2 with centres 2.5 apart give gap -0.5, so a depth of 0.5 is passed on.
    p.overlap = gap >= 0.0 ? 0.0 : roundOverlap(-gap, d, a.radius, b.radius);
    touch.add(p);
    return touch;
}

TouchPoints discWall(const DiscShape& disc, const WallShape& wall) {
    TouchPoints touch;
    // Signed distance of the centre from the wall line, positive on the open side.
    const double s = dot(disc.centre - wall.point, wall.normal);
    // A centre behind the wall line still collides: radius 1 and s = -0.5 give gap -1.5.
    const double gap = s - disc.radius;
    if (gap > contactTolerance) return touch;

    ContactGeometry p;
    p.normal = wall.normal;
    p.first.arm = wall.normal * (-disc.radius);
    p.first.sensor = SensorSpot::ballRim(p.first.arm);
    p.second.arm = Vec2();
    p.overlap = gap >= 0.0 ? 0.0 : wallOverlap(-gap, disc.radius, s);
    touch.add(p);
    return touch;
}

// ---- Ball ----

Ball::Ball(double radius, double x, double y, const std::string& name, int sensorCount,
           double sensorPhase, double sensorFullScale, Colour lineColour, Colour fillColour)
    : Body(name, sensorCount, sensorFullScale, lineColour, fillColour),
      radius(radius),
      sensorPhase(sensorPhase) {
    position = Vec2(x, y);
    // Mass must come first, since the inertia is computed from it.
    computeMass(defaultDensity);
    computeInertia();
    updateExtents();
}

void Ball::draw(Painter& painter) {
    painter.setLineColour(lineColour);
    painter.setFillColour(fillColour);
    painter.drawCircle(static_cast<float>(position.x), static_cast<float>(position.y),
                       static_cast<float>(radius));
}

bool Ball::collide(Body& other, ContactList& list) { return other.collideBall(*this, list); }

bool Ball::collideBall(Ball& other, ContactList& list) {
    return recordContacts(discDisc(shapeOf(*this), shapeOf(other)), *this, other, list);
}

bool Ball::collideBorder(Border& border, ContactList& list) {
    return recordContacts(discWall(shapeOf(*this), shapeOf(border)), *this, border, list);
}

void Ball::computeMass(double density) { mass = radius * radius * density * pi; }

void Ball::computeInertia() { inertia = radius * (radius * mass) * 0.5; }

bool Ball::isBall() { return true; }

// The box depends on position and radius but not on angle, so it goes stale whenever the ball
// moves.
void Ball::updateExtents() {
    const double reach = extentMargin + radius;
    extentMin = Vec2(position.x - reach, position.y - reach);
    extentMax = Vec2(position.x + reach, position.y + reach);
}

void Ball::senseContact(const BodyContact& side) { sensePoint(side); }

// Points exactly on the rim count as hits. On a miss, local and hit keep their previous values.
bool Ball::hitTest(const Vec2& point, Vec2& local, Body*& hit) {
    const Vec2 d = point - position;
    if (radius * radius < d.x * d.x + d.y * d.y) return false;
    // Rotating by -angle undoes the ball's rotation: at a quarter turn, the offset (0, 1) becomes
    // local (1, 0).
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    local = Vec2(d.x * c - d.y * s, d.y * c + d.x * s);
    hit = this;
    return true;
}

int Ball::sensorIndex(const Vec2& p) const {
    return ballSensor(p, angle, sensorPhase, sensorCount);
}
