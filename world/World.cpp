#include "world/World.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "draw/Painter.h"
#include "dynamics/WorkerPool.h"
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

void World::setThreads(int threads) {
    if (threads < 1 || threads > maxThreads)
        throw std::invalid_argument("threads: got " + std::to_string(threads) + "; expected 1 to " +
                                    std::to_string(maxThreads));
    if (threads == this->threads()) return;
    solver->pool = nullptr;
    pool.reset();
    if (threads > 1) pool = std::make_unique<WorkerPool>(threads);
    solver->pool = pool.get();
}

int World::threads() const { return pool ? pool->size() : 1; }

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
    eachBody([](Body& body) { body.clearContacts(); });
    contactList.clear();
    sideArena.clear();
    for (const auto& run : collisionRuns) {
        run->contacts.clear();
        run->sides.clear();
    }
}

int World::bodyWorkers() const {
    return pool && leafBodies.size() >= parallelLeavesFrom ? pool->size() : 1;
}

template <class Each>
void World::eachBody(const Each& each) {
    const std::size_t n = bodies.size();
    const int workers = bodyWorkers();
    if (workers <= 1 || n < 2) {
        for (Body* body : bodies) each(*body);
        return;
    }
    const auto job = [&](int worker) {
        const auto w = static_cast<std::size_t>(worker);
        const auto all = static_cast<std::size_t>(workers);
        for (std::size_t i = n * w / all; i < n * (w + 1) / all; ++i) each(*bodies[i]);
    };
    pool->run(workers, job);
}

void World::collideRange(std::size_t from, std::size_t to, ContactList& list) {
    const std::vector<Body*>& byX = sweepLists[0];
    const std::size_t members = byX.size();
    for (std::size_t u = from; u < to && u < members; ++u) byX[u]->collideMembers(list);
    const auto pairs = overlapXY.begin();
    for (std::size_t u = std::max(from, members); u < to; ++u) {
        const BodyPair& pair = pairs[static_cast<std::ptrdiff_t>(u - members)];
        pair.first->collide(*pair.second, list);
    }
}

void World::collideAll() {
    const std::size_t tests = sweepLists[0].size() + overlapXY.size();
    const int workers = tests > 0 ? bodyWorkers() : 1;
    if (workers == 1) {
        collideRange(0, tests, contactList);
        return;
    }
    // A few runs per thread, handed out as threads come free: the tests'
    // costs vary (a compound's members, a pair of compounds, a wall).
    const std::size_t runs = 4 * static_cast<std::size_t>(workers);
    while (collisionRuns.size() < runs) collisionRuns.push_back(std::make_unique<CollisionRun>());
    std::atomic<std::size_t> next{0};
    const auto job = [&](int) {
        for (std::size_t r = next.fetch_add(1, std::memory_order_relaxed); r < runs;
             r = next.fetch_add(1, std::memory_order_relaxed)) {
            CollisionRun& run = *collisionRuns[r];
            const ContactSideArena::Collecting collecting(run.sides);
            collideRange(tests * r / runs, tests * (r + 1) / runs, run.contacts);
        }
    };
    pool->run(workers, job);
    // In the order one thread would have made them: each contact's first side,
    // its second, the contact.
    for (std::size_t r = 0; r < runs; ++r) {
        for (const Contact& c : collisionRuns[r]->contacts) {
            c.first->join();
            if (c.second) c.second->join();
            contactList.push_back(c);
        }
    }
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
    eachBody([this](Body& body) { body.velocityFromForces(*solver); });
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
    eachBody([this](Body& body) { body.applyContactForces(contactList); });
}

void World::controlBodies() {
    for (Body* body : bodies) body->control();
}

void World::integrateBodies() {
    eachBody([this](Body& body) { body.integrate(dt); });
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
