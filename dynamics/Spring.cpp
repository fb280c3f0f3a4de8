/*
 * Pulls or pushes two bodies towards the rest length through their force accumulators, and draws
 * the link.
 */
#include "dynamics/Spring.h"

#include "bodies/Body.h"
#include "draw/Painter.h"

Spring::Spring(Body& bodyA, Body& bodyB, double restLength, double stiffness)
    : bodyA(&bodyA), bodyB(&bodyB), restLength(restLength), stiffness(stiffness) {}

void Spring::applyForce() {
    const Vec2 d = bodyA->position - bodyB->position;
    const double len = d.length();
    // Coincident centres give no direction to push along: no force rather than NaN.
    if (len == 0.0) return;
    // Positive when stretched, negative when compressed: length 2, rest length 1 and stiffness 3
    // give k = 1.5, so f has magnitude 3.
    const double k = (1.0 - restLength / len) * stiffness;
    const Vec2 f = d * k;
    bodyA->force -= f;
    bodyB->force += f;
}

void Spring::draw(Painter& painter) const {
    painter.drawLine(static_cast<float>(bodyA->position.x), static_cast<float>(bodyA->position.y),
                     static_cast<float>(bodyB->position.x), static_cast<float>(bodyB->position.y));
}
