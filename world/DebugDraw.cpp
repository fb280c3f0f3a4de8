#include "world/DebugDraw.h"

#include <algorithm>
#include <cmath>

#include "bodies/Ball.h"
#include "bodies/Body.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "draw/Painter.h"
#include "dynamics/CompoundBody.h"
#include "world/World.h"

namespace {

float f(double v) { return static_cast<float>(v); }

// The point of a contact in world coordinates: its first side's body centre plus arm.
Vec2 contactPoint(const Contact& c) { return c.first->body->position + c.first->arm; }

void drawContacts(const World& world, Painter& painter) {
    painter.setFillColour(transparentColour);
    painter.setLineColour(Colour("red"));
    for (const Contact& c : world.contactList) {
        const Vec2 p = contactPoint(c);
        const Vec2 n = c.first->normal;
        painter.drawCircle(f(p.x), f(p.y), f(debugDraw::pointRadius));
        painter.drawLine(f(p.x), f(p.y), f(p.x + debugDraw::normalLength * n.x),
                         f(p.y + debugDraw::normalLength * n.y));
    }
}

// The force on the first body, along the normal (which points towards it).
// Zero forces draw nothing; a non-finite one would draw a line to nowhere.
void drawForces(const World& world, Painter& painter) {
    painter.setLineColour(Colour("blue"));
    for (const Contact& c : world.contactList) {
        if (!(c.force > 0.0) || !std::isfinite(c.force)) continue;
        const double length = std::min(c.force * debugDraw::forceScale, debugDraw::maxForceLength);
        const Vec2 p = contactPoint(c);
        const Vec2 n = c.first->normal;
        painter.drawArrow(f(p.x), f(p.y), f(p.x + length * n.x), f(p.y + length * n.y));
    }
}

// A wall's box is the half-plane behind it, reaching to ±infiniteExtent: drawn,
// it would be a rectangle of a billion pixels that says nothing the wall does
// not, and a picture sized to what was drawn (a capture) would follow it.
bool bounded(const Body& body) {
    const double limit = 0.5 * infiniteExtent;
    const double values[] = {body.extentMin.x, body.extentMin.y, body.extentMax.x, body.extentMax.y};
    for (const double v : values)
        if (!(std::fabs(v) < limit)) return false;
    return true;
}

void drawBoxes(const World& world, Painter& painter) {
    painter.setFillColour(transparentColour);
    painter.setLineColour(Colour("orange"));
    for (const Body* body : world.bodies) {
        if (!bounded(*body)) continue;
        const Vec2 size = body->extentMax - body->extentMin;
        painter.drawRectangle(f(body->extentMin.x), f(body->extentMin.y), f(size.x), f(size.y));
    }
}

// Blue when compressed by fullStretch or more, green at rest, red when
// stretched by fullStretch or more, blended linearly in between.
Colour stretchColour(double stretch) {
    const double t = std::clamp(stretch / debugDraw::fullStretch, -1.0, 1.0);
    const auto level = [](double v) { return static_cast<std::uint8_t>(std::lround(255.0 * v)); };
    if (!(t == t)) return Colour(0, 255, 0, false);  // NaN: shown as at rest
    if (t >= 0.0) return Colour(level(t), level(1.0 - t), 0, false);
    return Colour(0, level(1.0 + t), level(-t), false);
}

void drawSpringsOf(const Body* body, Painter& painter) {
    const auto* compound = dynamic_cast<const CompoundBody*>(body);
    if (!compound) return;
    for (const Spring& spring : compound->springs) {
        const Vec2 a = spring.bodyA->position;
        const Vec2 b = spring.bodyB->position;
        const double length = (a - b).length();
        const double stretch = spring.restLength > 0.0 ? length / spring.restLength - 1.0 : 0.0;
        painter.setLineColour(stretchColour(stretch));
        painter.drawLine(f(a.x), f(a.y), f(b.x), f(b.y));
    }
    for (const Body* member : compound->members) drawSpringsOf(member, painter);
}

void drawSprings(const World& world, Painter& painter) {
    for (const Body* body : world.bodies) drawSpringsOf(body, painter);
}

// Grey for a silent sensor, red for a full reading, blended linearly between.
Colour readingColour(double reading) {
    const double t = std::isnan(reading) ? 0.0 : std::clamp(reading, 0.0, 1.0);
    const auto level = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
    return Colour(level(160.0 + 95.0 * t), level(160.0 * (1.0 - t)), level(160.0 * (1.0 - t)), false);
}

// Each sensor's arc just outside the ball's rim, where the ball's own sensor
// rule places it: sensor k from sensorPhase + angle + 2πk/N, counter-clockwise.
void drawSensors(const World& world, Painter& painter) {
    painter.setFillColour(transparentColour);
    for (const Body* body : world.leafBodies) {
        const auto* ball = dynamic_cast<const Ball*>(body);
        if (ball == nullptr || ball->sensorCount <= 0) continue;
        const int n = ball->sensorCount;
        const double r = ball->radius + debugDraw::sensorGap;
        const int chords = std::max(1, debugDraw::sensorChordsPerTurn / n);
        for (int k = 0; k < n; ++k) {
            painter.setLineColour(readingColour(ball->sensors[static_cast<std::size_t>(k)]));
            const double start = ball->sensorPhase + ball->angle + fullTurn * k / n;
            Vec2 from = ball->position + Vec2(r * std::cos(start), r * std::sin(start));
            for (int c = 1; c <= chords; ++c) {
                const double a = start + fullTurn / n * c / chords;
                const Vec2 to = ball->position + Vec2(r * std::cos(a), r * std::sin(a));
                painter.drawLine(f(from.x), f(from.y), f(to.x), f(to.y));
                from = to;
            }
        }
    }
}

// The held point, the spring from it to the cursor, and a cross at the cursor.
void drawMouse(const World& world, Painter& painter) {
    const Body* held = world.draggedBody;
    if (!held) return;
    const double c = std::cos(held->angle);
    const double s = std::sin(held->angle);
    const Vec2& g = world.grabPoint;
    const Vec2 anchor = held->position + Vec2(g.x * c - g.y * s, g.x * s + g.y * c);
    const double mx = world.mouseX;
    const double my = world.mouseY;
    painter.setLineColour(Colour("fuchsia"));
    painter.setFillColour(Colour("fuchsia"));
    painter.drawCircle(f(anchor.x), f(anchor.y), f(debugDraw::pointRadius));
    painter.setFillColour(transparentColour);
    painter.drawLine(f(anchor.x), f(anchor.y), f(mx), f(my));
    const double h = debugDraw::cursorHalf;
    painter.drawLine(f(mx - h), f(my), f(mx + h), f(my));
    painter.drawLine(f(mx), f(my - h), f(mx), f(my + h));
}

}  // namespace

std::string DebugViews::parse(const std::string& list, DebugViews& views) {
    DebugViews result;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string name = list.substr(begin, end - begin);
        if (name == "contacts") result.contacts = true;
        else if (name == "forces") result.forces = true;
        else if (name == "boxes") result.boxes = true;
        else if (name == "springs") result.springs = true;
        else if (name == "mouse") result.mouse = true;
        else if (name == "sensors") result.sensors = true;
        else if (name == "all") result = {true, true, true, true, true, true};
        else
            return "got \"" + name +
                   "\"; expected a comma-separated list of contacts, forces, boxes, springs, "
                   "mouse, sensors, or all";
        if (end == list.size()) break;
        begin = end + 1;
    }
    views = result;
    return {};
}

void drawDebugViews(const World& world, Painter& painter, const DebugViews& views) {
    // Boxes first, so that the smaller marks stay visible on top of them.
    if (views.boxes) drawBoxes(world, painter);
    if (views.springs) drawSprings(world, painter);
    if (views.contacts) drawContacts(world, painter);
    if (views.forces) drawForces(world, painter);
    if (views.sensors) drawSensors(world, painter);
    if (views.mouse) drawMouse(world, painter);
}
