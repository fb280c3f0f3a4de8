#include "world/World.h"

#include <cmath>

#include "draw/Painter.h"
#include "dynamics/solver/ContactSolver.h"

World::World() : solver(new ContactSolver(contactList)) { rightPressed = false; }

// The solver goes first: it refers to contactList. The entries still in
// contactList name sides that die with their bodies or, after the bodies, with
// sideArena, and are never read again.
World::~World() {
    delete solver;
    solver = nullptr;
    for (Body* body : bodies) delete body;
    bodies.clear();
    overlapXY.clear();
    overlapX.clear();
}

double World::timeStep() { return dt; }

void World::addBody(Body* body) {
    body->registrationIndex = static_cast<int>(bodies.size());
    bodies.push_back(body);
    body->registerLeaves(*this);
    sweepLists[0].push_back(body);
    sweepLists[1].push_back(body);
}

void World::addLeafBody(Body* body) {
    leafBodies.push_back(body);
    body->sideArena = &sideArena;
}

void World::step() {
    advanceClock();                     // time and step count move first
    beginStep();                        // bodies drop last step's contacts
    findContacts();                     // broad phase and shape tests fill contactList
    hasContacts = !contactList.empty();
    if (hasContacts) indexContacts();   // number the contacts, size the solver
    if (draggedBody) applyDragForce();  // the mouse spring pulls the held body
    velocitiesFromForces();             // springs, then velocity = force / mass
    if (hasContacts) {
        fillSolver();                   // every side adds its body's part of its row
        solveContactForces();           // solve, add the overlap penalty, store forces
        applyContactForces();           // bodies add their contact forces to velocities
    }
    controlBodies();                    // self-driven bodies add forces for the next step
    integrateBodies();                  // move by velocity times dt, refresh extents
}

void World::advanceClock() {
    time = dt + time;
    ++stepCount;
}

void World::beginStep() {
    for (Body* body : bodies) body->clearContacts();
    contactList.clear();
    sideArena.clear();
}

void World::indexContacts() {
    int i = 0;
    for (Contact& c : contactList) {
        c.index = i;
        c.first->index = i;
        if (c.second) c.second->index = i;
        ++i;
    }
    solver->prepare();
}

void World::velocitiesFromForces() {
    for (Body* body : bodies) body->velocityFromForces(*solver);
}

void World::fillSolver() {
    for (Contact& c : contactList) {
        c.first->body->addContactRows(*solver, *c.first);
        if (c.second) c.second->body->addContactRows(*solver, *c.second);
    }
}

void World::solveContactForces() {
    solver->solve();
    solver->storeForces();
}

void World::applyContactForces() {
    for (Body* body : bodies) body->applyContactForces(contactList);
}

void World::controlBodies() {
    for (Body* body : bodies) body->control();
}

void World::integrateBodies() {
    for (Body* body : bodies) body->integrate(dt);
}

void World::draw(Painter& painter) {
    Simulation::draw(painter);
    painter.setFillColour(transparentColour);
    for (Body* body : bodies) body->draw(painter);
}

void World::leftButtonDown(float x, float y) {
    mouseMoved(x, y);
    leftPressed = true;
    pickBody(x, y);
}

void World::leftButtonUp(float x, float y) {
    mouseMoved(x, y);
    leftPressed = false;
    releaseBody();
}

// A press that misses everything keeps whatever is held.
bool World::pickBody(float x, float y) {
    const Vec2 point(static_cast<double>(x), static_cast<double>(y));
    Vec2 local;
    Body* hit = nullptr;
    for (Body* body : bodies) {
        if (body->hitTest(point, local, hit)) {
            draggedBody = hit;
            grabPoint = local;
            return true;
        }
    }
    return false;
}

void World::releaseBody() { draggedBody = nullptr; }

// An undamped spring from the grabbed point to the cursor; nothing limits its force.
void World::applyDragForce() {
    Body& b = *draggedBody;
    const double c = std::cos(b.angle);
    const double s = std::sin(b.angle);
    const Vec2 r(grabPoint.x * c - grabPoint.y * s, grabPoint.x * s + grabPoint.y * c);
    const Vec2 anchor = b.position + r;
    const Vec2 f(mouseSpringStiffness * (static_cast<double>(mouseX) - anchor.x),
                 mouseSpringStiffness * (static_cast<double>(mouseY) - anchor.y));
    b.force += f;
    b.torque += r.x * f.y - r.y * f.x;
}
