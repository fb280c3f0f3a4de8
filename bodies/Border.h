#pragma once

#include "bodies/Body.h"

// An immovable, undrawn, unbounded straight wall. It bears the passive (second)
// side of contacts; balls and capsules own the tests against it.
class Border : public Body {
public:
    Vec2 wallNormal;  // unit normal pointing to the open side; stored as given

    // (x, y) is a point on the wall line. Axis-aligned walls take the half-plane
    // behind them as extents (bounded by ±infiniteExtent); others the whole plane box.
    Border(double x, double y, double nx, double ny, const std::string& name);

    void draw(Painter& painter) override;
    bool collide(Body& other, ContactList& list) override;
    bool collideBorder(Border& border, ContactList& list) override;
    void integrate(const double& dt) override;
    void undoIntegrate() override;
    void velocityFromForces(ContactSolver& solver) override;
    void applyContactForces(ContactList& list) override;
    void addContactRows(ContactSolver& solver, BodyContact& side) override;
};
