#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "bodies/Body.h"
#include "dynamics/Contact.h"
#include "dynamics/ContactSideArena.h"
#include "dynamics/RandomGenerator.h"
#include "world/PairSet.h"
#include "world/Simulation.h"

class ContactSolver;
class WorkerPool;

// The physics world: bodies, the contact list of the current step, the contact
// force solver, the broad-phase lists, the clock and the body held by the mouse.
// Not thread-safe: no two of its operations may overlap.
class World : public Simulation {
public:
    // Force per world unit between the grabbed point and the cursor.
    static constexpr double mouseSpringStiffness = 5.0;

    Body* draggedBody = nullptr;  // not owned: the simple body held by the mouse
    Vec2 grabPoint;               // held point in the held body's own (unrotated) frame
    ContactSolver* solver;        // owned
    std::vector<Body*> bodies;    // owned: top-level bodies in order of addBody
    std::vector<Body*> leafBodies;  // not owned: every simple body, members included
    ContactList contactList;      // contacts of the current step
    // Holds the sides of the current step's contacts for every registered body;
    // emptied at the start of each step, after the bodies have dropped them.
    ContactSideArena sideArena;
    double dt = 0.02;             // seconds per step
    // What the random controllers of this world's creatures draw from, in
    // turn; building a creature with it reseeds it. One per world, so worlds
    // stepped side by side (or on different threads) do not share draws.
    // A member, so it is destroyed only after ~World has deleted the bodies.
    RandomGenerator random;
    double time = 0.0;            // simulated seconds
    bool hasContacts = false;     // the current step produced at least one contact
    std::array<std::vector<Body*>, 2> sweepLists;  // by extentMin.x and by extentMin.y
    // Pairs overlapping on x in the current step. Filled only by the literal broad
    // phase (literalBroadPhase); the default one never builds it and leaves it empty.
    PairSet overlapX;
    PairSet overlapXY;            // pairs overlapping on x and y in the current step
    // false (default): the broad phase tests the y intervals of each pair as the
    // x sweep meets it, so its storage grows with the pairs whose boxes overlap.
    // true: the two-pass sweep that gathers every pair overlapping on x into
    // overlapX and keeps those the y sweep also finds; the x-only pairs grow
    // faster than the bodies (walls overlap every body on their long axis).
    // Both give the same overlapXY, the same collision tests and the same
    // contacts in the same order; the literal one is kept to compare against.
    bool literalBroadPhase = false;
    // The bands of y the default broad phase swept last, one by one (0: it
    // swept the whole list at once, as it does for few bodies, a short world
    // or a box it cannot place in a band). Either way its pairs are the same.
    int sweptBands() const { return sweptBands_; }

    World();
    // Deletes the solver, then the bodies in the order they were added.
    ~World() override;

    double timeStep() override;
    // One step: clock, clear contacts, find contacts, index them, mouse spring,
    // velocities from forces, solve and apply contact forces, control, integrate.
    void step() override;
    // The step caption, then every body in order.
    void draw(Painter& painter) override;
    void leftButtonDown(float x, float y) override;
    void leftButtonUp(float x, float y) override;

    // The broad phase: sorts the extents on x and y, sweeps them and runs the
    // collision test of every overlapping pair of top-level bodies in pair order,
    // after every body has collided its own members in x order. Called by step.
    virtual void findContacts();
    // control() on every top-level body in order. Called by step.
    virtual void controlBodies();

    // The threads a step may use (1 to maxThreads; default 1, a step on the
    // calling thread alone). With more, a large world's step runs its collision
    // tests, the bodies' own phases (springs and velocities, contact forces,
    // moving) and the pivoting of independent groups of contacts side by side;
    // the results are the same to the last bit. The controllers keep to the
    // calling thread: random ones draw from the world's one generator in turn.
    static constexpr int maxThreads = 64;
    void setThreads(int threads);
    int threads() const;
    // The collision tests and the bodies' own phases split over the threads
    // only in a world of at least this many simple bodies. A smaller world's
    // bodies and contacts fit in one core's own cache; split, they would end
    // up in the caches of several, and the phases that stay on the calling
    // thread (the sweep, the solver's rows) would fetch them back at every
    // step, which costs more than the split saves (tuned on 2 cores with
    // 1 MB of cache each, between 128 and 512 tiled creatures). The solver's
    // groups split on their own terms (ContactSolver::parallelFrom).
    std::size_t parallelLeavesFrom = 4096;

    // Takes ownership; registers the body's leaves and appends it to both sweep lists.
    void addBody(Body* body);
    // Lists a simple body and has its shape tests make their sides in sideArena.
    void addLeafBody(Body* body);

private:
    // The phases of step, in the order step calls them.
    void advanceClock();
    void beginStep();
    void indexContacts();
    void applyDragForce();
    void velocitiesFromForces();
    void fillSolver();
    void solveContactForces();
    void applyContactForces();
    void integrateBodies();

    // The boxes the box sweep pairs the leading bodies of list 0 by (see sweepBoxes).
    std::vector<std::pair<Vec2, Vec2>> leadingBoxes;
    // What the sweep reads of each body of list 0, in list order: the inner loop
    // walks these instead of the bodies, which in a large world are scattered
    // over far more memory than the cache holds.
    struct SweptBox {
        double lowX, lowY, highY, highX;
    };
    std::vector<SweptBox> sweptBoxes;
    // The band sweep's boxes (see sweepBands): each body of list 0 from the
    // first not leading, once in every band of y its box reaches, band by
    // band and within a band in list order.
    struct BandBox {
        double lowX, highX, lowY, highY;
        int body;       // its place in list 0
        int firstBand;  // the lowest band its box reaches
    };
    std::vector<BandBox> bandBoxes;
    std::vector<int> bandStart;  // band t's boxes are bandStart[t] .. bandStart[t + 1] - 1
    std::vector<int> bandRange;  // per body from the first not leading: its first and last band
    int sweptBands_ = 0;
    // The bands' measure of the world (see sweepBands): how many (0: none),
    // from where, per unit of height, and the steps since it was taken.
    int bandCount_ = 0;
    double bandBottom_ = 0.0;
    double bandPerUnit_ = 0.0;
    int bandAge_ = 0;

    std::unique_ptr<WorkerPool> pool;  // none while the step uses one thread
    // The threads the collision tests and the bodies' phases run on.
    int bodyWorkers() const;

    // The collision tests of a step, after the sweep: each body's members
    // among themselves in the order of list 0, then every pair in pair order.
    void collideAll();
    // Tests `from` to `to` of that sequence, appending their contacts to list.
    void collideRange(std::size_t from, std::size_t to, ContactList& list);
    // A run of the tests done on some thread: its contacts, and their sides,
    // made unattached, which collideAll joins to their bodies in order. Each
    // on cache lines of its own: runs on different threads append side by side.
    struct alignas(64) CollisionRun {
        ContactList contacts;
        ContactSideArena sides;
    };
    std::vector<std::unique_ptr<CollisionRun>> collisionRuns;
    // each(body) for every top-level body; with several threads, in runs of
    // consecutive bodies side by side.
    template <class Each>
    void eachBody(const Each& each);

    bool pickBody(float x, float y);
    void releaseBody();
    void sortSweepList(int axis);
    void sweepBoxes();
    bool sweepBands(std::size_t from);
    void sweepAxesLiterally();
};
