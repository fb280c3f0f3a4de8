#pragma once

class Body;
class Painter;

// An undamped elastic link between the centres of two bodies. Held by value in a
// compound body, which owns both ends and so outlives the spring.
class Spring {
public:
    Body* bodyA;        // not owned
    Body* bodyB;        // not owned
    double restLength;  // world units
    double stiffness;   // force per unit of extension

    Spring(Body& bodyA, Body& bodyB, double restLength, double stiffness);
    Spring(const Spring&) = default;
    Spring& operator=(const Spring&) = default;
    virtual ~Spring() = default;

    // Adds the spring force to both bodies' force accumulators: -F on A, +F on B,
    // F = (1 - restLength/len)·stiffness·(A - B). Coincident centres give no force.
    void applyForce();
    // A line between the two centres, in the painter's current line colour.
    void draw(Painter& painter) const;
};
