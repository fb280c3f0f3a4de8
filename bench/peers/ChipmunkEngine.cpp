// The adapter for Chipmunk2D: builds the layout in a cpSpace and drives its creatures.

#include "bench/peers/ChipmunkEngine.h"

#include <cmath>

#include "bench/peers/PeerMatching.h"

namespace peers {

// Sets up a Chipmunk space from the layout and keeps its own lists of the bodies, shapes and
// constraints, which the destructor needs to free them. Springs are either damped-spring
// constraints or entries in forceLinks, and only the chosen list is filled. Each step() sets mouth
// rest lengths and member forces from the controllers, adds the spring forces if they are used,
// and then advances the space. The order matters there, since setting a member's force discards
// what was on it before.
ChipmunkEngine::ChipmunkEngine(const Layout& layout, unsigned int seed, Springs springs)
    : layout(layout), space(cpSpaceNew()), springs(springs) {
    // The share of velocity kept after one second under damping of 1/s.
    cpSpaceSetDamping(space, std::exp(-peerVelocityDamping));
    cpSpaceSetCollisionSlop(space, peerContactSlop);
    const double reach = (layout.high - layout.low).length() + 1.0;
    // Belongs to the space and is not entered in bodies, so the destructor does not free it
    // separately and escaped() does not see it.
    cpBody* ground = cpSpaceGetStaticBody(space);
    for (const Wall& w : layout.walls) {
        // At right angles to the normal: (1, 0) gives (0, 1).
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
        // One thick segment makes the whole rod: half-length 2 and radius 0.5 give a capsule 5
        // long and 1 thick.
        add(cpSegmentShapeNew(body, cpv(-r.halfLength, 0.0), cpv(r.halfLength, 0.0), r.radius));
    }
    for (const Link& l : layout.links) {
        const double damping = criticalDamping(l.stiffness, layout.discs[std::size_t(l.a)].mass,
                                               layout.discs[std::size_t(l.b)].mass);
        if (springs == Springs::forces) {
            forceLinks.push_back({discs[std::size_t(l.a)], discs[std::size_t(l.b)], l.restLength, l.stiffness, damping});
            continue;
        }
        // The zero anchors are in each body's own coordinates, so the spring acts on the disc
        // centres and turns neither disc.
        cpConstraint* spring = cpDampedSpringNew(discs[std::size_t(l.a)], discs[std::size_t(l.b)],
                                                 cpvzero, cpvzero, l.restLength, l.stiffness, damping);
        cpSpaceAddConstraint(space, spring);  // joined bodies still collide, as here
        links.push_back(spring);
    }
    for (std::size_t i = 0; i < layout.walkers.size(); ++i)
        controllers.emplace_back(layout.walkers[i].outputs, seed + unsigned(i));
}

ChipmunkEngine::~ChipmunkEngine() {
    // The space goes first: it still reaches its bodies while it is freed.
    cpSpaceFree(space);
    // Constraints and shapes hold pointers to bodies, so the bodies are freed last. The list is
    // empty when springs are forces.
    for (cpConstraint* c : links) cpConstraintFree(c);
    for (cpShape* s : shapes) cpShapeFree(s);
    // The discs are in this list too; freeing them through discs as well would free them twice.
    for (cpBody* b : bodies) cpBodyFree(b);
}

void ChipmunkEngine::step() {
    for (std::size_t i = 0; i < layout.walkers.size(); ++i) {
        const Walker& w = layout.walkers[i];
        // Takes the positions of the walker's first and last members; the forces it leaves in the
        // shared buffer are used up below before the next walker overwrites them.
        const double rest = walkerDrive(w, controllers[i].outputs, position(discs[std::size_t(w.first)]),
                                        position(discs[std::size_t(w.first + w.count - 1)]), forces);
        if (springs == Springs::forces)
            forceLinks[std::size_t(w.mouthLink)].restLength = rest;
        else
            cpDampedSpringSetRestLength(links[std::size_t(w.mouthLink)], rest);
        // Set, not added: this replaces whatever a body was left with.
        for (int k = 0; k < w.count; ++k)
            cpBodySetForce(discs[std::size_t(w.first + k)], vec(forces[std::size_t(k)]));
        // Advanced only after its outputs were used, so the first step runs on the outputs the
        // controller was constructed with.
        controllers[i].step();
    }
    // Must follow the loop: cpBodySetForce there would wipe out spring forces applied earlier.
    if (springs == Springs::forces) applySpringForces();
    cpSpaceStep(space, stepSeconds);
}

void ChipmunkEngine::applySpringForces() {
    for (const ForceLink& l : forceLinks) {
        const cpVect pa = cpBodyGetPosition(l.a);
        const cpVect pb = cpBodyGetPosition(l.b);
        const cpVect va = cpBodyGetVelocity(l.a);
        const cpVect vb = cpBodyGetVelocity(l.b);
        const Vec2 f = springForce(Vec2(pa.x, pa.y), Vec2(pb.x, pb.y), Vec2(va.x, va.y), Vec2(vb.x, vb.y),
                                   l.restLength, l.stiffness, l.damping);
        // Applied at the disc's own position, so there is no torque, and the opposite force on the
        // other disc leaves the pair's total momentum unchanged.
        cpBodyApplyForceAtWorldPoint(l.a, vec(f), pa);
        cpBodyApplyForceAtWorldPoint(l.b, vec(-f), pb);
    }
}

double ChipmunkEngine::memberSpeed() const {
    double sum = 0.0;
    int n = 0;
    // Averages over members, not walkers: walkers of 3 and 2 members give a sum divided by 5.
    // Discs outside any walker are left out, and with no members the result is 0.
    for (const Walker& w : layout.walkers)
        for (int k = 0; k < w.count; ++k, ++n) sum += cpvlength(cpBodyGetVelocity(discs[std::size_t(w.first + k)]));
    return n ? sum / n : 0.0;
}

int ChipmunkEngine::escaped() const {
    int n = 0;
    for (const cpBody* b : bodies) n += outside(layout, position(b)) ? 1 : 0;
    return n;
}

void ChipmunkEngine::add(cpShape* shape) {
    cpShapeSetFriction(shape, 0.0);
    cpShapeSetElasticity(shape, 0.0);
    cpSpaceAddShape(space, shape);
    // Kept for the destructor, as the space does not free its shapes.
    shapes.push_back(shape);
}

cpBody* ChipmunkEngine::makeBody(double x, double y, double angle, double mass, double inertia) {
    // Mass and inertia are fixed here; the shapes are given no mass of their own, so attaching
    // them later leaves both as they are.
    cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, inertia));
    cpBodySetPosition(body, cpv(x, y));
    cpBodySetAngle(body, angle);
    bodies.push_back(body);
    return body;
}

}  // namespace peers
