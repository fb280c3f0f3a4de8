#pragma once

#include "bodies/Body.h"
#include "draw/Colour.h"
#include "dynamics/solver/ContactSolver.h"

namespace solvertest {

// A tiny rigid body with a given mass and inertia. A fixed one acts like a wall:
// it adds nothing to the solver and takes no contact force.
class SolverTestBody : public Body {
public:
    bool fixed;

    SolverTestBody(double m, double i, bool fixed = false)
        : Body("test", 0, 0.5, Colour(0, 0, 0, false), Colour(0, 0, 0, true)), fixed(fixed) {
        mass = m;
        inertia = i;
    }
    void draw(Painter&) override {}
    bool collide(Body&, ContactList&) override { return false; }
    void addContactRows(ContactSolver& solver, BodyContact& side) override {
        if (!fixed) Body::addContactRows(solver, side);
    }
    void applyContactForces(ContactList& list) override {
        if (!fixed) Body::applyContactForces(list);
    }
};

}  // namespace solvertest
