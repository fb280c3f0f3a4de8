// The adapter for Box2D: builds the layout in a b2World and drives its creatures.

#include "bench/peers/Box2DEngine.h"

#include <cmath>

#include "bench/peers/PeerMatching.h"
#include "bodies/Constants.h"

namespace peers {

// Converts the layout's doubles into Box2D's float bodies once, in the constructor, and then
// drives them step by step. Bodies are made before springs, because a spring looks up its discs by
// index and needs their masses. Each step() turns the controllers' outputs into mouth rest lengths
// and member forces, adds the spring forces when springs are forces, and then lets the world
// integrate. Discs, springs and controllers keep the layout's order, so its indices work on them
// directly.
Box2DEngine::Box2DEngine(const Layout& layout, unsigned int seed, Springs springs)
    : layout(layout), world(b2Vec2(0.0f, 0.0f)), springs(springs) {
    world.SetAllowSleeping(false);  // this program never lets a body rest
    // Longer than the diagonal from low to high, so an edge running this far both ways from a
    // point on the arena's border spans the arena.
    const double reach = (layout.high - layout.low).length() + 1.0;
    b2BodyDef wallDef;
    b2Body* walls = world.CreateBody(&wallDef);
    for (const Wall& w : layout.walls) {
        // The normal turned by a quarter: (0, 1) gives (-1, 0).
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
        // Pushed in layout order, since links and walkers refer to discs by index; rods stay out
        // of this list.
        discs.push_back(body);
    }
    // A box between two end discs; the polygon's skin is taken off its half-width.
    for (const Rod& r : layout.rods) {
        b2Body* body = makeBody(r.x, r.y, r.angle);
        b2PolygonShape box;
        box.SetAsBox(float(r.halfLength), float(r.radius) - b2_polygonRadius);
        body->CreateFixture(frictionless(&box));
        // With half-length 2 and radius 0.5 the discs sit at -2 and 2, and the rod is 5 long
        // overall.
        for (double end : {-r.halfLength, r.halfLength}) {
            b2CircleShape circle;
            circle.m_radius = float(r.radius);
            circle.m_p.Set(float(end), 0.0f);
            body->CreateFixture(frictionless(&circle));
        }
        setMass(body, r.mass, r.inertia);
    }
    for (const Link& l : layout.links) {
        if (springs == Springs::forces) {
            // The damping the joint below gets from a damping ratio of 1.
            forceLinks.push_back({discs[std::size_t(l.a)], discs[std::size_t(l.b)], l.restLength, l.stiffness,
                                  criticalDamping(l.stiffness, layout.discs[std::size_t(l.a)].mass,
                                                  layout.discs[std::size_t(l.b)].mass)});
            continue;
        }
        b2DistanceJointDef def;
        def.bodyA = discs[std::size_t(l.a)];
        def.bodyB = discs[std::size_t(l.b)];
        def.length = float(l.restLength);
        def.collideConnected = true;  // this program's members all collide
        // The reduced mass of the pair. Box2D takes a frequency here, so the stiffness is turned
        // into one and back: masses 2 and 2 give m = 1, stiffness 4 gives 2 rad/s or about 0.318
        // Hz, and b2LinearStiffness returns stiffness 4 and damping 4. It reads the masses from
        // the bodies, so setMass must have run.
        const double m = layout.discs[std::size_t(l.a)].mass * layout.discs[std::size_t(l.b)].mass /
                         (layout.discs[std::size_t(l.a)].mass + layout.discs[std::size_t(l.b)].mass);
        const double hertz = std::sqrt(l.stiffness / m) / (2.0 * pi);
        b2LinearStiffness(def.stiffness, def.damping, float(hertz), 1.0f, def.bodyA, def.bodyB);
        links.push_back(static_cast<b2DistanceJoint*>(world.CreateJoint(&def)));
    }
    for (std::size_t i = 0; i < layout.walkers.size(); ++i)
        controllers.emplace_back(layout.walkers[i].outputs, seed + unsigned(i));
}

void Box2DEngine::step() {
    for (std::size_t i = 0; i < layout.walkers.size(); ++i) {
        const Walker& w = layout.walkers[i];
        // The forces buffer is shared by all walkers, so its entries must be applied before the
        // next walker's turn.
        const double rest = walkerDrive(w, controllers[i].outputs, position(w.first),
                                        position(w.first + w.count - 1), forces);
        if (springs == Springs::forces)
            forceLinks[std::size_t(w.mouthLink)].restLength = rest;
        else
            links[std::size_t(w.mouthLink)]->SetLength(float(rest));
        for (int k = 0; k < w.count; ++k)
            discs[std::size_t(w.first + k)]->ApplyForceToCenter(vec(forces[std::size_t(k)]), true);
        controllers[i].step();
    }
    // After the loop, so that every mouth already has this step's rest length; these forces add to
    // the drive forces until the world's step consumes them.
    if (springs == Springs::forces) applySpringForces();
    world.Step(float(stepSeconds), 8, 3);  // the library's recommended iterations
}

void Box2DEngine::applySpringForces() {
    for (const ForceLink& l : forceLinks) {
        const b2Vec2 va = l.a->GetLinearVelocity();
        const b2Vec2 vb = l.b->GetLinearVelocity();
        const Vec2 f = springForce(position(l.a), position(l.b), Vec2(va.x, va.y), Vec2(vb.x, vb.y), l.restLength,
                                   l.stiffness, l.damping);
        l.a->ApplyForce(vec(f), l.a->GetWorldCenter(), true);
        l.b->ApplyForce(vec(-f), l.b->GetWorldCenter(), true);
    }
}

double Box2DEngine::memberSpeed() const {
    double sum = 0.0;
    int n = 0;
    for (const Walker& w : layout.walkers)
        for (int k = 0; k < w.count; ++k, ++n)
            sum += double(discs[std::size_t(w.first + k)]->GetLinearVelocity().Length());
    return n ? sum / n : 0.0;
}

int Box2DEngine::escaped() const {
    int n = 0;
    // The body list also holds the static body that carries the walls, which the type test leaves
    // out; rods count as well as discs.
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        n += b->GetType() == b2_dynamicBody && outside(layout, position(b)) ? 1 : 0;
    return n;
}

void Box2DEngine::setMass(b2Body* body, double mass, double inertia) {
    b2MassData data;
    data.mass = float(mass);
    // With the centre of mass at the body's origin, the inertia about the origin that Box2D
    // expects equals the one about the centre.
    data.center.SetZero();
    data.I = float(inertia);
    body->SetMassData(&data);
}

b2FixtureDef* Box2DEngine::frictionless(const b2Shape* shape) {
    static b2FixtureDef def;
    // The shape may be a local of the caller, because CreateFixture clones it.
    def.shape = shape;
    def.friction = 0.0f;
    def.restitution = 0.0f;
    def.density = 1.0f;  // replaced by the body's own mass data
    return &def;
}

b2Body* Box2DEngine::makeBody(double x, double y, double angle) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(float(x), float(y));
    def.angle = float(angle);
    def.linearDamping = float(peerVelocityDamping);
    def.angularDamping = float(peerVelocityDamping);
    return world.CreateBody(&def);
}

}  // namespace peers
