// Reads this program's world into the plain layout that every engine builds.

#include "bench/peers/Layout.h"

#include <algorithm>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "dynamics/Creature.h"
#include "world/World.h"

namespace peers {

// Flattens a world of bodies into plain arrays that refer to each other by index, and tests points
// against the resulting arena box. One pass over the bodies sorts them by dynamic type: a creature
// appends its members to the same disc array as the loose balls, then its springs as links between
// those discs. A second pass, over the walls, yields the two corners that outside compares with.
Layout readLayout(const World& world) {
    Layout layout;
    auto addDisc = [&layout](const Ball& ball) {
        layout.discs.push_back(
            {ball.position.x, ball.position.y, ball.radius, ball.mass, ball.inertia});
    };
    for (Body* body : world.bodies) {
        if (auto* creature = dynamic_cast<Creature*>(body)) {
            Walker walker{};
            // Taken before the members are added, so it is the index the first of them will get.
            walker.first = static_cast<int>(layout.discs.size());
            walker.count = static_cast<int>(creature->members.size());
            // The reference cast throws std::bad_cast if a member is not a Ball.
            for (Body* member : creature->members) addDisc(dynamic_cast<Ball&>(*member));
            // Relies on discs being added in member order: with first = 10, the third member gives
            // 10 + 2 = 12.
            auto memberIndex = [&](const Body* b) {
                const auto& m = creature->members;
                return walker.first + static_cast<int>(std::find(m.begin(), m.end(), b) - m.begin());
            };
            for (const Spring& spring : creature->springs) {
                // The mouth is recognised by address, and the size before the push is its link's
                // index.
                if (&spring == creature->mouth) walker.mouthLink = static_cast<int>(layout.links.size());
                layout.links.push_back({memberIndex(spring.bodyA), memberIndex(spring.bodyB),
                                        spring.restLength, spring.stiffness});
            }
            walker.mouthRestLength = creature->mouthRestLength;
            walker.angleOffset = creature->angleOffset;
            walker.angleStep = creature->angleStep;
            std::copy_n(creature->activeController().outputs.begin(), walker.outputs.size(),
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
    // Starting inverted lets the first wall replace both corners.
    layout.high = Vec2(-1e300, -1e300);
    for (const Wall& w : layout.walls) {
        layout.low = Vec2(std::min(layout.low.x, w.point.x), std::min(layout.low.y, w.point.y));
        layout.high = Vec2(std::max(layout.high.x, w.point.x), std::max(layout.high.y, w.point.y));
    }
    return layout;
}

// With low.x = 0, a point at x = -0.4 still counts as inside and one at -0.6 does not.
bool outside(const Layout& layout, Vec2 p) {
    return p.x < layout.low.x - 0.5 || p.x > layout.high.x + 0.5 || p.y < layout.low.y - 0.5 ||
           p.y > layout.high.y + 0.5;
}

}  // namespace peers
