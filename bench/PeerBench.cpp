// Compares the cost of a step of this program with two general-purpose 2D
// physics libraries, Box2D and Chipmunk2D, running the same scenes: the demo
// arrangement tiled k × k times in one arena (2k² creatures), and the demo scene
// itself over a range of controller seeds. Every figure comes from one run, with
// the engines measured in alternating chunks of steps so that a busy machine
// slows them alike. See --help and the README for the options.
//
// The libraries simulate second-order motion; this program's bodies move with
// velocity = force / mass every step. To make their motion comparable:
// - every peer body has linear and angular velocity damping of 1/s, so a steady
//   force F drives it to the speed F / m, as here;
// - the springs are the peers' soft distance constraints with this program's
//   stiffness, critically damped for the pair of bodies they join;
// - contacts are frictionless and inelastic, with a contact slop of 0.005, and no
//   body ever sleeps, as here;
// - Box2D has no capsule: it gets a box between two discs on one body;
// - each creature's controller makes the same random walk of its outputs (its own
//   generator, started from the outputs this program's controller starts from)
//   and drives the same mouth rest length, thrust and roll forces.

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "support/Scenes.h"

namespace {

// ---------------------------------------------------------------------------
// The scene as plain numbers, read from one of this program's worlds, so that
// every engine builds exactly the bodies, masses and springs this program has.

struct Disc {
    double x, y, radius, mass, inertia;
};
struct Rod {  // a capsule: a segment of half-length h swept by a disc of radius r
    double x, y, angle, halfLength, radius, mass, inertia;
};
struct Link {
    int a, b;  // indices into discs
    double restLength, stiffness;
};
struct Walker {  // a creature: its members are discs [first, first + count)
    int first, count;
    int mouthLink;  // index into links
    double mouthRestLength, angleOffset, angleStep;
    std::array<float, 5> outputs;  // the controller's start values
};
struct Wall {
    Vec2 point, normal;
};

struct Layout {
    std::vector<Disc> discs;
    std::vector<Rod> rods;
    std::vector<Link> links;
    std::vector<Walker> walkers;
    std::vector<Wall> walls;
    Vec2 low, high;  // the box the walls enclose
};

Layout readLayout(const World& world) {
    Layout layout;
    auto addDisc = [&layout](const Ball& ball) {
        layout.discs.push_back(
            {ball.position.x, ball.position.y, ball.radius, ball.mass, ball.inertia});
    };
    for (Body* body : world.bodies) {
        if (auto* creature = dynamic_cast<Creature*>(body)) {
            Walker walker{};
            walker.first = static_cast<int>(layout.discs.size());
            walker.count = static_cast<int>(creature->members.size());
            for (Body* member : creature->members) addDisc(dynamic_cast<Ball&>(*member));
            auto memberIndex = [&](const Body* b) {
                const auto& m = creature->members;
                return walker.first + static_cast<int>(std::find(m.begin(), m.end(), b) - m.begin());
            };
            for (const Spring& spring : creature->springs) {
                if (&spring == creature->mouth) walker.mouthLink = static_cast<int>(layout.links.size());
                layout.links.push_back({memberIndex(spring.bodyA), memberIndex(spring.bodyB),
                                        spring.restLength, spring.stiffness});
            }
            walker.mouthRestLength = creature->mouthRestLength;
            walker.angleOffset = creature->angleOffset;
            walker.angleStep = creature->angleStep;
            std::copy_n(creature->controller.outputs.begin(), walker.outputs.size(),
                        walker.outputs.begin());
            layout.walkers.push_back(walker);
        } else if (auto* ball = dynamic_cast<Ball*>(body)) {
            addDisc(*ball);
        } else if (auto* capsule = dynamic_cast<Capsule*>(body)) {
            layout.rods.push_back({capsule->position.x, capsule->position.y, capsule->angle,
                                   capsule->halfLength, capsule->radius, capsule->mass,
                                   capsule->inertia});
        } else if (auto* border = dynamic_cast<Border*>(body)) {
            layout.walls.push_back({border->position, border->wallNormal});
        }
    }
    // The arena: every wall here is axis-aligned, so its point bounds one side.
    layout.low = Vec2(1e300, 1e300);
    layout.high = Vec2(-1e300, -1e300);
    for (const Wall& w : layout.walls) {
        layout.low = Vec2(std::min(layout.low.x, w.point.x), std::min(layout.low.y, w.point.y));
        layout.high = Vec2(std::max(layout.high.x, w.point.x), std::max(layout.high.y, w.point.y));
    }
    return layout;
}

// The random controller's walk: each output moves by at most 0.05 a step and
// stays in [0, 1]. The peers draw from a generator of their own, so that they
// never disturb the sequence this program's controllers share.
class PeerController {
public:
    std::array<float, 5> outputs;

    PeerController(const std::array<float, 5>& start, unsigned int seed)
        : outputs(start), generator(seed) {}

    void step() {
        for (float& out : outputs) {
            const float u = static_cast<float>(generator() % 32768u) * (1.0f / 32767.0f);
            out = std::clamp(out + (u - 0.5f) * 0.1f, 0.0f, 1.0f);
        }
    }

private:
    std::minstd_rand generator;
};

// The creature's drive for one step: the mouth rest length, and the force on each
// member (thrust along the heading plus a roll tangent to the ring).
double walkerDrive(const Walker& w, const std::array<float, 5>& out, Vec2 firstMember,
                   Vec2 lastMember, std::vector<Vec2>& forces) {
    const Vec2 d = firstMember - lastMember;
    const double len = d.length();
    Vec2 h;
    if (len != 0.0) h = Vec2(d.x / len, d.y / len).rotated(-pi / 2.0);
    const Vec2 thrust = h * (0.5 * out[1]);
    Vec2 t = (h * (0.5 * (out[2] - out[3]))).rotated(w.angleOffset + pi / 2.0);
    forces.resize(static_cast<std::size_t>(w.count));
    for (Vec2& f : forces) {
        f = thrust + t;
        t = t.rotated(w.angleStep);
    }
    return (2 * out[0] + 1) * w.mouthRestLength;
}

// The damping of a spring of stiffness k between masses ma and mb, critically
// damped for their reduced mass: 2·sqrt(k·m).
double criticalDamping(double k, double ma, double mb) { return 2.0 * std::sqrt(k * (ma * mb / (ma + mb))); }

constexpr double stepSeconds = 0.02;
constexpr double peerVelocityDamping = 1.0;  // 1/s
constexpr double peerContactSlop = 0.005;    // world units

// ---------------------------------------------------------------------------
// The engines.

class Engine {
public:
    virtual ~Engine() = default;
    virtual void step() = 0;
    // Mean speed of the creatures' members, in world units per second.
    virtual double memberSpeed() const = 0;
    // Loose balls and members that left the arena (a peer that lost a body).
    virtual int escaped() const = 0;
    int stepsDone = 0;
    double speedSum = 0.0;  // memberSpeed summed over the samples
    int speedSamples = 0;

    void sampleSpeed() {
        speedSum += memberSpeed();
        ++speedSamples;
    }
    double meanSpeed() const { return speedSamples ? speedSum / speedSamples : std::nan(""); }
};

bool outside(const Layout& layout, Vec2 p) {
    return p.x < layout.low.x - 0.5 || p.x > layout.high.x + 0.5 || p.y < layout.low.y - 0.5 ||
           p.y > layout.high.y + 0.5;
}

class OurEngine : public Engine {
public:
    OurEngine(std::unique_ptr<World> world, const Layout& layout)
        : world(std::move(world)), layout(layout) {
        for (Body* body : this->world->bodies)
            if (auto* creature = dynamic_cast<Creature*>(body))
                members.insert(members.end(), creature->members.begin(), creature->members.end());
    }
    void step() override { world->step(); }
    double memberSpeed() const override {
        double sum = 0.0;
        for (const Body* m : members) sum += m->velocity.length();
        return members.empty() ? 0.0 : sum / static_cast<double>(members.size());
    }
    int escaped() const override {
        int n = 0;
        for (const Body* b : world->leafBodies) n += outside(layout, b->position) ? 1 : 0;
        return n;
    }

private:
    std::unique_ptr<World> world;
    const Layout& layout;
    std::vector<Body*> members;
};

class Box2DEngine : public Engine {
public:
    Box2DEngine(const Layout& layout, unsigned int seed) : layout(layout), world(b2Vec2(0.0f, 0.0f)) {
        world.SetAllowSleeping(false);  // this program never lets a body rest
        const double reach = (layout.high - layout.low).length() + 1.0;
        b2BodyDef wallDef;
        b2Body* walls = world.CreateBody(&wallDef);
        for (const Wall& w : layout.walls) {
            const Vec2 along(-w.normal.y, w.normal.x);
            b2EdgeShape edge;
            edge.SetTwoSided(vec(w.point - along * reach), vec(w.point + along * reach));
            walls->CreateFixture(frictionless(&edge));
        }
        for (const Disc& d : layout.discs) {
            b2Body* body = makeBody(d.x, d.y, 0.0);
            b2CircleShape circle;
            circle.m_radius = float(d.radius);
            body->CreateFixture(frictionless(&circle));
            setMass(body, d.mass, d.inertia);
            discs.push_back(body);
        }
        // A box between two end discs; the polygon's skin is taken off its half-width.
        for (const Rod& r : layout.rods) {
            b2Body* body = makeBody(r.x, r.y, r.angle);
            b2PolygonShape box;
            box.SetAsBox(float(r.halfLength), float(r.radius) - b2_polygonRadius);
            body->CreateFixture(frictionless(&box));
            for (double end : {-r.halfLength, r.halfLength}) {
                b2CircleShape circle;
                circle.m_radius = float(r.radius);
                circle.m_p.Set(float(end), 0.0f);
                body->CreateFixture(frictionless(&circle));
            }
            setMass(body, r.mass, r.inertia);
        }
        for (const Link& l : layout.links) {
            b2DistanceJointDef def;
            def.bodyA = discs[std::size_t(l.a)];
            def.bodyB = discs[std::size_t(l.b)];
            def.length = float(l.restLength);
            def.collideConnected = true;  // this program's members all collide
            const double m = layout.discs[std::size_t(l.a)].mass * layout.discs[std::size_t(l.b)].mass /
                             (layout.discs[std::size_t(l.a)].mass + layout.discs[std::size_t(l.b)].mass);
            const double hertz = std::sqrt(l.stiffness / m) / (2.0 * pi);
            b2LinearStiffness(def.stiffness, def.damping, float(hertz), 1.0f, def.bodyA, def.bodyB);
            links.push_back(static_cast<b2DistanceJoint*>(world.CreateJoint(&def)));
        }
        for (std::size_t i = 0; i < layout.walkers.size(); ++i)
            controllers.emplace_back(layout.walkers[i].outputs, seed + unsigned(i));
    }

    void step() override {
        for (std::size_t i = 0; i < layout.walkers.size(); ++i) {
            const Walker& w = layout.walkers[i];
            const double rest = walkerDrive(w, controllers[i].outputs, position(w.first),
                                            position(w.first + w.count - 1), forces);
            links[std::size_t(w.mouthLink)]->SetLength(float(rest));
            for (int k = 0; k < w.count; ++k)
                discs[std::size_t(w.first + k)]->ApplyForceToCenter(vec(forces[std::size_t(k)]), true);
            controllers[i].step();
        }
        world.Step(float(stepSeconds), 8, 3);  // the library's recommended iterations
    }
    double memberSpeed() const override {
        double sum = 0.0;
        int n = 0;
        for (const Walker& w : layout.walkers)
            for (int k = 0; k < w.count; ++k, ++n)
                sum += double(discs[std::size_t(w.first + k)]->GetLinearVelocity().Length());
        return n ? sum / n : 0.0;
    }
    int escaped() const override {
        int n = 0;
        for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            n += b->GetType() == b2_dynamicBody && outside(layout, position(b)) ? 1 : 0;
        return n;
    }

private:
    static b2Vec2 vec(Vec2 v) { return b2Vec2(float(v.x), float(v.y)); }
    static Vec2 position(const b2Body* b) { return Vec2(b->GetPosition().x, b->GetPosition().y); }
    Vec2 position(int disc) const { return position(discs[std::size_t(disc)]); }
    // This program's mass and inertia, set once the fixtures (which reset them) are made.
    static void setMass(b2Body* body, double mass, double inertia) {
        b2MassData data;
        data.mass = float(mass);
        data.center.SetZero();
        data.I = float(inertia);
        body->SetMassData(&data);
    }
    static b2FixtureDef* frictionless(const b2Shape* shape) {
        static b2FixtureDef def;
        def.shape = shape;
        def.friction = 0.0f;
        def.restitution = 0.0f;
        def.density = 1.0f;  // replaced by the body's own mass data
        return &def;
    }
    b2Body* makeBody(double x, double y, double angle) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(float(x), float(y));
        def.angle = float(angle);
        def.linearDamping = float(peerVelocityDamping);
        def.angularDamping = float(peerVelocityDamping);
        return world.CreateBody(&def);
    }

    const Layout& layout;
    b2World world;
    std::vector<b2Body*> discs;
    std::vector<b2DistanceJoint*> links;
    std::vector<PeerController> controllers;
    std::vector<Vec2> forces;
};

class ChipmunkEngine : public Engine {
public:
    ChipmunkEngine(const Layout& layout, unsigned int seed) : layout(layout), space(cpSpaceNew()) {
        // The share of velocity kept after one second under damping of 1/s.
        cpSpaceSetDamping(space, std::exp(-peerVelocityDamping));
        cpSpaceSetCollisionSlop(space, peerContactSlop);
        const double reach = (layout.high - layout.low).length() + 1.0;
        cpBody* ground = cpSpaceGetStaticBody(space);
        for (const Wall& w : layout.walls) {
            const Vec2 along(-w.normal.y, w.normal.x);
            add(cpSegmentShapeNew(ground, vec(w.point - along * reach), vec(w.point + along * reach), 0.0));
        }
        for (const Disc& d : layout.discs) {
            cpBody* body = makeBody(d.x, d.y, 0.0, d.mass, d.inertia);
            add(cpCircleShapeNew(body, d.radius, cpvzero));
            discs.push_back(body);
        }
        for (const Rod& r : layout.rods) {
            cpBody* body = makeBody(r.x, r.y, r.angle, r.mass, r.inertia);
            add(cpSegmentShapeNew(body, cpv(-r.halfLength, 0.0), cpv(r.halfLength, 0.0), r.radius));
        }
        for (const Link& l : layout.links) {
            const double damping = criticalDamping(l.stiffness, layout.discs[std::size_t(l.a)].mass,
                                                   layout.discs[std::size_t(l.b)].mass);
            cpConstraint* spring = cpDampedSpringNew(discs[std::size_t(l.a)], discs[std::size_t(l.b)],
                                                     cpvzero, cpvzero, l.restLength, l.stiffness, damping);
            cpSpaceAddConstraint(space, spring);  // joined bodies still collide, as here
            links.push_back(spring);
        }
        for (std::size_t i = 0; i < layout.walkers.size(); ++i)
            controllers.emplace_back(layout.walkers[i].outputs, seed + unsigned(i));
    }
    ~ChipmunkEngine() override {
        // The space goes first: it still reaches its bodies while it is freed.
        cpSpaceFree(space);
        for (cpConstraint* c : links) cpConstraintFree(c);
        for (cpShape* s : shapes) cpShapeFree(s);
        for (cpBody* b : bodies) cpBodyFree(b);
    }
    ChipmunkEngine(const ChipmunkEngine&) = delete;
    ChipmunkEngine& operator=(const ChipmunkEngine&) = delete;

    void step() override {
        for (std::size_t i = 0; i < layout.walkers.size(); ++i) {
            const Walker& w = layout.walkers[i];
            const double rest = walkerDrive(w, controllers[i].outputs, position(discs[std::size_t(w.first)]),
                                            position(discs[std::size_t(w.first + w.count - 1)]), forces);
            cpDampedSpringSetRestLength(links[std::size_t(w.mouthLink)], rest);
            for (int k = 0; k < w.count; ++k)
                cpBodySetForce(discs[std::size_t(w.first + k)], vec(forces[std::size_t(k)]));
            controllers[i].step();
        }
        cpSpaceStep(space, stepSeconds);
    }
    double memberSpeed() const override {
        double sum = 0.0;
        int n = 0;
        for (const Walker& w : layout.walkers)
            for (int k = 0; k < w.count; ++k, ++n) sum += cpvlength(cpBodyGetVelocity(discs[std::size_t(w.first + k)]));
        return n ? sum / n : 0.0;
    }
    int escaped() const override {
        int n = 0;
        for (const cpBody* b : bodies) n += outside(layout, position(b)) ? 1 : 0;
        return n;
    }

private:
    static cpVect vec(Vec2 v) { return cpv(v.x, v.y); }
    static Vec2 position(const cpBody* b) {
        const cpVect p = cpBodyGetPosition(b);
        return Vec2(p.x, p.y);
    }
    void add(cpShape* shape) {
        cpShapeSetFriction(shape, 0.0);
        cpShapeSetElasticity(shape, 0.0);
        cpSpaceAddShape(space, shape);
        shapes.push_back(shape);
    }
    cpBody* makeBody(double x, double y, double angle, double mass, double inertia) {
        cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, inertia));
        cpBodySetPosition(body, cpv(x, y));
        cpBodySetAngle(body, angle);
        bodies.push_back(body);
        return body;
    }

    const Layout& layout;
    cpSpace* space;
    std::vector<cpBody*> bodies;
    std::vector<cpBody*> discs;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> links;
    std::vector<PeerController> controllers;
    std::vector<Vec2> forces;
};

// ---------------------------------------------------------------------------
// Measurement.

enum EngineKind { ours, box2d, chipmunk, engineKinds };
constexpr const char* engineNames[engineKinds] = {"ours", "box2d", "chipmunk"};

// The peers' controllers are seeded apart from this program's scene seed.
constexpr unsigned int peerSeedBase = 7919;

// A scene in every selected engine. The peers refer to the layout.
struct Contest {
    Layout layout;
    std::array<std::unique_ptr<Engine>, engineKinds> engines;

    Contest(std::unique_ptr<World> world, unsigned int seed, const std::array<bool, engineKinds>& use)
        : layout(readLayout(*world)) {
        if (use[box2d]) engines[box2d] = std::make_unique<Box2DEngine>(layout, peerSeedBase + seed);
        if (use[chipmunk]) engines[chipmunk] = std::make_unique<ChipmunkEngine>(layout, peerSeedBase + seed);
        if (use[ours]) engines[ours] = std::make_unique<OurEngine>(std::move(world), layout);
    }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The steps that are measured, and only those: instruction counters can collect
// this function alone (valgrind --tool=callgrind --toggle-collect='*countedSteps*').
__attribute__((noipa)) void countedSteps(Engine& engine, int n) {
    for (int i = 0; i < n; ++i) engine.step();
    engine.stepsDone += n;
}

// Steps that bring an engine to the start of a window, not measured.
__attribute__((noipa)) void advanceTo(Engine& engine, int stepsDone) {
    while (engine.stepsDone < stepsDone) {
        engine.step();
        ++engine.stepsDone;
    }
}

// Seconds per step of each engine over `steps` steps after the first `start`,
// measured in rounds of `chunk` steps per engine, the engines' order turning
// each round. Missing engines give NaN.
std::array<double, engineKinds> measureWindow(Contest& contest, int start, int steps, int chunk) {
    std::array<double, engineKinds> seconds{};
    for (auto& e : contest.engines)
        if (e) advanceTo(*e, start);
    int round = 0;
    for (int done = 0; done < steps; done += chunk, ++round) {
        const int n = std::min(chunk, steps - done);
        for (int k = 0; k < engineKinds; ++k) {
            const int kind = (k + round) % engineKinds;
            Engine* e = contest.engines[std::size_t(kind)].get();
            if (!e) continue;
            const double t0 = threadSeconds();
            countedSteps(*e, n);
            seconds[std::size_t(kind)] += threadSeconds() - t0;
            e->sampleSpeed();
        }
    }
    for (int kind = 0; kind < engineKinds; ++kind)
        seconds[std::size_t(kind)] = contest.engines[std::size_t(kind)]
                                         ? seconds[std::size_t(kind)] / std::max(steps, 1)
                                         : std::nan("");
    return seconds;
}

// ---------------------------------------------------------------------------
// Memory: each engine builds and steps the scene in a child process of its own,
// forked before any other scene is built so that it starts small. The child
// reports the most heap it held in use at the end of any step (mallinfo2: bytes
// in use in the arenas plus mmapped blocks) and its resident set, both counted
// from just before the engine was built; the parent reads the child's peak
// resident set from the kernel. A peer's child first builds this program's
// world to read the layout, then frees it and gives what it can back to the
// system, so that the peer's figures start from the layout alone.

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t residentBytes() {
    long pages[2] = {0, 0};  // program size, resident
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages[0], &pages[1]) != 2) pages[1] = 0;
        std::fclose(f);
    }
    return std::size_t(pages[1]) * std::size_t(sysconf(_SC_PAGESIZE));
}

struct MemoryFigure {
    double heapMB = std::nan("");
    double residentMB = std::nan("");
};

struct ChildReport {
    std::size_t heapPeak;        // bytes above the start
    std::size_t residentBefore;  // bytes at the start
};

MemoryFigure measureInChild(const std::function<ChildReport()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        const ChildReport report = work();
        const ssize_t written = write(fds[1], &report, sizeof report);
        _exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    close(fds[1]);
    ChildReport report{};
    const bool got = read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    MemoryFigure figure;
    if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        figure.heapMB = double(report.heapPeak) / 1e6;
        // The kernel counts the peak in kilobytes.
        figure.residentMB = (double(usage.ru_maxrss) * 1024.0 - double(report.residentBefore)) / 1e6;
    }
    return figure;
}

std::array<MemoryFigure, engineKinds> measureMemory(int creatures, int steps,
                                                     const std::array<bool, engineKinds>& use) {
    std::array<MemoryFigure, engineKinds> figures;
    for (int kind = 0; kind < engineKinds; ++kind) {
        if (!use[std::size_t(kind)]) continue;
        figures[std::size_t(kind)] = measureInChild([&] {
            std::size_t heapBefore = heapInUse();
            std::size_t residentBefore = residentBytes();
            std::unique_ptr<World> world = makeCreatureWorld(creatures);
            const Layout layout = readLayout(*world);
            std::unique_ptr<Engine> engine;
            if (kind == ours) {
                engine = std::make_unique<OurEngine>(std::move(world), layout);
            } else {
                world.reset();
                malloc_trim(0);
                heapBefore = heapInUse();
                residentBefore = residentBytes();
                const unsigned int seed = peerSeedBase + defaultSceneSeed;
                if (kind == box2d) engine = std::make_unique<Box2DEngine>(layout, seed);
                else engine = std::make_unique<ChipmunkEngine>(layout, seed);
            }
            std::size_t peak = heapInUse();
            for (int i = 0; i < steps; ++i) {
                engine->step();
                peak = std::max(peak, heapInUse());
            }
            return ChildReport{peak - heapBefore, residentBefore};
        });
    }
    return figures;
}

// ---------------------------------------------------------------------------
// Reporting.

std::string cell(double value, const char* format) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? std::nan("") : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Options {
    std::vector<int> sizes{2, 8, 32, 128, 512};
    int earlyStart = 200;
    int earlySteps = 200;
    int lateStart = 2000;
    int lateSteps = 100;
    bool late = true;
    int demoSeeds = 10;
    unsigned int demoFirstSeed = 1;
    int demoSteps = 2000;
    int chunk = 10;
    int memorySize = 512;
    int memorySteps = -1;  // -1: to the end of the last window
    int repeats = 5;       // runs of ours alone per size for the cost per creature
    std::vector<std::string> engines{"ours", "box2d", "chipmunk"};
};

struct WindowFigures {
    int creatures;
    bool late;
    std::array<double, engineKinds> seconds;
};

// Ours alone, the same windows run `repeats` times on identical worlds (the
// layout and seed fix every step): seconds per step of each run.
struct AloneFigures {
    int creatures;
    std::vector<double> early, late;
};

AloneFigures measureOursAlone(const Options& o, int n) {
    std::array<bool, engineKinds> oursOnly{};
    oursOnly[ours] = true;
    AloneFigures f{n, {}, {}};
    for (int r = 0; r < o.repeats; ++r) {
        Contest contest(makeCreatureWorld(n), defaultSceneSeed, oursOnly);
        f.early.push_back(measureWindow(contest, o.earlyStart, o.earlySteps, o.chunk)[ours]);
        if (o.late) f.late.push_back(measureWindow(contest, o.lateStart, o.lateSteps, o.chunk)[ours]);
    }
    return f;
}

// The cost per creature from the runs of ours alone: a window of a few
// milliseconds, as at N = 8, moves by tens of percent between runs on a shared
// machine, so each figure is the median of several runs and its range is shown.
void printAlone(const Options& o, const std::vector<AloneFigures>& alone) {
    if (alone.empty() || o.repeats <= 0) return;
    std::printf("Cost per creature of ours alone: each window run %d times on identical worlds,\n"
                "in microseconds per creature per step: the median, the lowest and highest run,\n"
                "and the median over the same window's median at N = 8.\n\n", o.repeats);
    std::printf("%-6s %5s %10s %10s %10s %7s\n", "window", "N", "median", "lowest", "highest", "vs N=8");
    for (int late = 0; late < 2; ++late) {
        if (late && !o.late) break;
        const auto runs = [&](const AloneFigures& f) { return late ? f.late : f.early; };
        double at8 = std::nan("");
        for (const AloneFigures& f : alone)
            if (f.creatures == 8) at8 = median(runs(f)) * 1e6 / 8;
        for (const AloneFigures& f : alone) {
            const std::vector<double> r = runs(f);
            const double scale = 1e6 / f.creatures;
            const double m = median(r) * scale;
            std::printf("%-6s %5d %10s %10s %10s %7s\n", late ? "late" : "early", f.creatures, cell(m, "%.3f").c_str(),
                        cell(*std::min_element(r.begin(), r.end()) * scale, "%.3f").c_str(),
                        cell(*std::max_element(r.begin(), r.end()) * scale, "%.3f").c_str(),
                        cell(m / at8, "%.2f").c_str());
        }
    }
    std::printf("\n");
}

std::string row(const char* label, const std::array<double, engineKinds>& s) {
    char line[160];
    std::snprintf(line, sizeof line, "%-8s %10s %10s %10s %11s %14s", label, cell(s[ours] * 1e3, "%.4f").c_str(),
                  cell(s[box2d] * 1e3, "%.4f").c_str(), cell(s[chipmunk] * 1e3, "%.4f").c_str(),
                  cell(s[ours] / s[box2d], "%.3f").c_str(), cell(s[ours] / s[chipmunk], "%.3f").c_str());
    return line;
}

std::string counts(const Contest& contest, const std::function<std::string(const Engine&)>& f) {
    std::string text;
    for (const auto& e : contest.engines) {
        char item[24];
        std::snprintf(item, sizeof item, " %10s", e ? f(*e).c_str() : "-");
        text += item;
    }
    return text;
}

// Returns whether every engine kept all its bodies in the arena.
bool runCreatureWorlds(const Options& o, const std::array<bool, engineKinds>& use) {
    std::vector<WindowFigures> figures;
    std::vector<AloneFigures> alone;
    std::vector<std::string> sanity;
    bool kept = true;
    for (int n : o.sizes) {
        if (n <= 0) continue;
        std::fprintf(stderr, "creature world N = %d ...\n", n);
        Contest contest(makeCreatureWorld(n), defaultSceneSeed, use);
        figures.push_back({n, false, measureWindow(contest, o.earlyStart, o.earlySteps, o.chunk)});
        if (o.late) figures.push_back({n, true, measureWindow(contest, o.lateStart, o.lateSteps, o.chunk)});
        char label[16];
        std::snprintf(label, sizeof label, "%5d  ", n);
        sanity.push_back(label +
                         counts(contest, [](const Engine& e) { return cell(e.meanSpeed(), "%.3f"); }) +
                         counts(contest, [](const Engine& e) { return std::to_string(e.escaped()); }));
        for (const auto& e : contest.engines) kept = kept && (!e || e->escaped() == 0);
        if (use[ours] && o.repeats > 0) {
            std::fprintf(stderr, "creature world N = %d, ours alone ...\n", n);
            alone.push_back(measureOursAlone(o, n));
        }
    }
    if (figures.empty()) return kept;

    std::printf("Creature worlds: the demo arrangement tiled k x k in one arena, N = 2k^2 creatures.\n");
    std::printf("Time per step in ms of thread CPU; early = steps %d-%d", o.earlyStart + 1,
                o.earlyStart + o.earlySteps);
    if (o.late) std::printf(", late = steps %d-%d", o.lateStart + 1, o.lateStart + o.lateSteps);
    std::printf(".\nus/creature: ours in microseconds per creature per step; vs N=8: that over the\n"
                "same window's N = 8 figure (this run only; the runs of ours alone below repeat it).\n\n");
    std::printf("%-6s %5s %10s %10s %10s %11s %14s %12s %7s\n", "window", "N", "ours", "Box2D", "Chipmunk",
                "ours/Box2D", "ours/Chipmunk", "us/creature", "vs N=8");
    for (int late = 0; late < 2; ++late) {
        double at8 = std::nan("");
        for (const WindowFigures& f : figures)
            if (f.late == bool(late) && f.creatures == 8) at8 = f.seconds[ours] * 1e6 / 8;
        for (const WindowFigures& f : figures) {
            if (f.late != bool(late)) continue;
            const double perCreature = f.seconds[ours] * 1e6 / f.creatures;
            std::printf("%-6s %5d %s %12s %7s\n", late ? "late" : "early", f.creatures,
                        row("", f.seconds).substr(9).c_str(), cell(perCreature, "%.3f").c_str(),
                        cell(perCreature / at8, "%.2f").c_str());
        }
    }
    std::printf("\nMean speed of the creatures' members over the measured rounds (units/s), and\n"
                "bodies outside the arena at the end, per engine (ours, Box2D, Chipmunk).\n");
    std::printf("%5s  %10s %10s %10s %10s %10s %10s\n", "N", "speed", "speed", "speed", "out", "out", "out");
    for (const std::string& line : sanity) std::printf("%s\n", line.c_str());
    std::printf("\n");
    printAlone(o, alone);
    return kept;
}

bool runDemo(const Options& o, const std::array<bool, engineKinds>& use) {
    if (o.demoSeeds <= 0) return true;
    bool kept = true;
    std::array<std::vector<double>, engineKinds> perSeed;
    std::vector<double> ratios;
    std::vector<std::string> lines;
    for (int i = 0; i < o.demoSeeds; ++i) {
        const unsigned int seed = o.demoFirstSeed + unsigned(i);
        std::fprintf(stderr, "demo seed %u ...\n", seed);
        Contest contest(makeDemoWorld(seed), seed, use);
        const auto s = measureWindow(contest, 0, o.demoSteps, o.chunk);
        for (const auto& e : contest.engines) kept = kept && (!e || e->escaped() == 0);
        for (int k = 0; k < engineKinds; ++k) perSeed[std::size_t(k)].push_back(s[std::size_t(k)]);
        ratios.push_back(s[ours] / s[chipmunk]);
        char label[16];
        std::snprintf(label, sizeof label, "%u", seed);
        lines.push_back(row(label, s));
    }
    std::printf("The demo scene, steps 1-%d for each seed: time per step in ms of thread CPU.\n\n",
                o.demoSteps);
    std::printf("%-8s %10s %10s %10s %11s %14s\n", "seed", "ours", "Box2D", "Chipmunk", "ours/Box2D",
                "ours/Chipmunk");
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::array<double, engineKinds> med{}, worst{};
    for (int k = 0; k < engineKinds; ++k) {
        med[std::size_t(k)] = median(perSeed[std::size_t(k)]);
        worst[std::size_t(k)] = *std::max_element(perSeed[std::size_t(k)].begin(), perSeed[std::size_t(k)].end());
    }
    std::printf("%s\n%s\n", row("median", med).c_str(), row("worst", worst).c_str());
    std::printf("Median and worst are taken per engine over the seeds. Against Chipmunk's median\n"
                "step: ours median %s x, ours worst %s x; per seed, ours/Chipmunk has median %s\n"
                "and worst %s.\n\n",
                cell(med[ours] / med[chipmunk], "%.3f").c_str(), cell(worst[ours] / med[chipmunk], "%.3f").c_str(),
                cell(median(ratios), "%.3f").c_str(),
                cell(*std::max_element(ratios.begin(), ratios.end()), "%.3f").c_str());
    return kept;
}

int memorySteps(const Options& o) {
    return o.memorySteps >= 0 ? o.memorySteps
           : o.late           ? o.lateStart + o.lateSteps
                              : o.earlyStart + o.earlySteps;
}

void printMemory(const Options& o, const std::array<MemoryFigure, engineKinds>& m) {
    if (o.memorySize <= 0) return;
    std::printf("Memory at N = %d over %d steps, each engine in a child process of its own.\n"
                "heap: the most bytes held in use at the end of a step (mallinfo2); resident: the\n"
                "peak resident set; both less what the process held just before the engine was built.\n\n",
                o.memorySize, memorySteps(o));
    std::printf("%-10s %10s %10s %10s %14s\n", "MB", "ours", "Box2D", "Chipmunk", "ours/Chipmunk");
    std::printf("%-10s %10s %10s %10s %14s\n", "heap", cell(m[ours].heapMB, "%.1f").c_str(),
                cell(m[box2d].heapMB, "%.1f").c_str(), cell(m[chipmunk].heapMB, "%.1f").c_str(),
                cell(m[ours].heapMB / m[chipmunk].heapMB, "%.2f").c_str());
    std::printf("%-10s %10s %10s %10s %14s\n\n", "resident", cell(m[ours].residentMB, "%.1f").c_str(),
                cell(m[box2d].residentMB, "%.1f").c_str(), cell(m[chipmunk].residentMB, "%.1f").c_str(),
                cell(m[ours].residentMB / m[chipmunk].residentMB, "%.2f").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Time per step of this program, Box2D and Chipmunk2D on the same scenes"};
    app.add_option("--sizes", o.sizes, "creature counts, each 2k^2 (0: none)")->delimiter(',');
    app.add_option("--early-start", o.earlyStart, "steps before the early window");
    app.add_option("--early-steps", o.earlySteps, "steps in the early window");
    app.add_option("--late-start", o.lateStart, "steps before the late window");
    app.add_option("--late-steps", o.lateSteps, "steps in the late window");
    app.add_flag("!--no-late", o.late, "skip the late window");
    app.add_option("--demo-seeds", o.demoSeeds, "demo scene seeds (0: skip the demo)");
    app.add_option("--demo-first-seed", o.demoFirstSeed, "first demo seed");
    app.add_option("--demo-steps", o.demoSteps, "demo steps measured per seed, from the first");
    app.add_option("--chunk", o.chunk, "steps per engine in each round of the alternation")
        ->check(CLI::PositiveNumber);
    app.add_option("--memory-size", o.memorySize, "creature count of the memory figures (0: skip)");
    app.add_option("--memory-steps", o.memorySteps, "steps run for the memory figures (default: to the end of the last window)");
    app.add_option("--repeats", o.repeats, "runs of ours alone per size for the cost per creature (0: none)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--engines", o.engines, "engines to run")
        ->delimiter(',')
        ->check(CLI::IsMember({"ours", "box2d", "chipmunk"}));
    CLI11_PARSE(app, argc, argv);
    std::array<bool, engineKinds> use{};
    for (const std::string& name : o.engines)
        for (int k = 0; k < engineKinds; ++k)
            if (name == engineNames[k]) use[std::size_t(k)] = true;
    for (int n : o.sizes) {
        const int k = static_cast<int>(std::lround(std::sqrt(n / 2.0)));
        if (n != 0 && (n < 2 || 2 * k * k != n)) {
            std::fprintf(stderr, "--sizes: %d is not 2k^2 for a whole k >= 1\n", n);
            return 2;
        }
    }
    if (o.late && o.lateStart < o.earlyStart + o.earlySteps) {
        std::fprintf(stderr, "--late-start: the late window must begin after the early one ends\n");
        return 2;
    }
    if (o.memorySize != 0) {
        const int k = static_cast<int>(std::lround(std::sqrt(o.memorySize / 2.0)));
        if (o.memorySize < 2 || 2 * k * k != o.memorySize) {
            std::fprintf(stderr, "--memory-size: %d is not 2k^2 for a whole k >= 1\n", o.memorySize);
            return 2;
        }
    }
    // First, while this process is still small: the children start from it.
    std::array<MemoryFigure, engineKinds> memory;
    if (o.memorySize > 0) {
        std::fprintf(stderr, "memory at N = %d ...\n", o.memorySize);
        memory = measureMemory(o.memorySize, memorySteps(o), use);
    }
    bool kept = runCreatureWorlds(o, use);
    kept = runDemo(o, use) && kept;
    printMemory(o, memory);
    // A peer that loses bodies through a wall is not running the same scene.
    if (!kept) std::printf("FAILED: an engine lost bodies out of the arena; the figures do not compare.\n");
    return kept ? 0 : 1;
}
