#include "bodies/Border.h"

#include "bodies/Constants.h"

Border::Border(double x, double y, double nx, double ny, const std::string& name)
    : Body(name, 0, 0.5, blackColour, transparentColour), wallNormal(nx, ny) {
    position = Vec2(x, y);
    extentMin = Vec2(-infiniteExtent, -infiniteExtent);
    extentMax = Vec2(infiniteExtent, infiniteExtent);
    // An axis-aligned wall's extents are the half-plane behind it; others keep the whole box.
    if (nx == 0.0) {
        if (ny > 0.0)
            extentMax.y = y;
        else
            extentMin.y = y;
    }
    if (ny == 0.0) {
        if (nx > 0.0)
            extentMax.x = x;
        else
            extentMin.x = x;
    }
}

void Border::draw(Painter&) {}

bool Border::collide(Body& other, ContactList& list) { return other.collideBorder(*this, list); }

// Two walls never touch.
bool Border::collideBorder(Border&, ContactList&) { return false; }

void Border::integrate(const double&) {}

void Border::undoIntegrate() {}

void Border::velocityFromForces(ContactSolver&) {}

void Border::applyContactForces(ContactList&) {}

// Adding no terms makes the wall infinitely heavy in the solver's problem.
void Border::addContactRows(ContactSolver&, BodyContact&) {}
