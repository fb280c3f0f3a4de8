// Capsule-capsule: A.collideCapsule(B), A first (sign +1), the normal from B to A.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bodies/Capsule.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "Expect.h"

namespace {

// One capsule of a test pair. Rows of the table below fill it by position and may stop early, so
// {0.3, 0.1, {0.9, 0.1}} lies at angle 0. Reordering the members would silently change the meaning
// of those rows.
struct CapsuleSetup {
    double halfLength = 0.3;
    double radius = 0.1;
    Vec2 centre;
    double angle = 0.0;
};

// Two side sensors and two end sensors: indices 0-1 left side, 2-3 the -h end,
// 4-5 right side, 6-7 the +h end.
std::unique_ptr<Capsule> makeCapsule(const CapsuleSetup& s, bool exactAxis) {
    auto capsule = std::make_unique<Capsule>(s.halfLength, s.radius, s.centre.x, s.centre.y,
                                             s.angle, "capsule", 2, 2, 0.5, blackColour,
                                             transparentColour);
    if (exactAxis) {  // cos(π/2) is 6e-17, not 0: some cases need the exact axis
        // Rounding turns 6e-17 into 0 and leaves 1 as it is, so it suits only multiples of a right
        // angle. At 60° both parts would round to 1 and the axis would no longer have unit length.
        capsule->axisCos = std::round(capsule->axisCos);
        capsule->axisSin = std::round(capsule->axisSin);
    }
    return capsule;
}

double halfDepthSquared(double depth) { return 0.5 * depth * depth; }  // roundOverlap, equal radii

// The component of a unit vector at 45°, about 0.707. These constants must stay above pairCases:
// objects of one source file that are initialised at run time are set up in the order of their
// definitions, and the table reads them.
const double s2 = std::sqrt(0.5);
const Vec2 up(0.0, 1.0), down(0.0, -1.0), left(-1.0, 0.0), right(1.0, 0.0);

// The -1 is only a filler: expectContact compares sensorEnd on edge sides alone.
SideExpectation point(Vec2 arm, int sensor) { return {arm, sensor, -1, false}; }
// The order of the two sensors counts. At one end of a shared edge a side expects 4, 5 and at the
// other end 5, 4.
SideExpectation edge(Vec2 arm, int sensor, int sensorEnd) { return {arm, sensor, sensorEnd, true}; }

// An empty contacts list means that the pair must not touch. Arms run from each body's own centre
// but in world directions: B turned by π still expects (-0.4, 0) at its left tip, and only the
// sensor number changes.
struct PairCase {
    const char* what;
    CapsuleSetup a;
    CapsuleSetup b;
    bool exactAxes;
    std::vector<ContactExpectation> contacts;
};

const CapsuleSetup origin{};  // h 0.3, r 0.1 at the origin, angle 0
const CapsuleSetup upright{0.3, 0.1, {}, pi / 2};
const double cornerDepth = 0.2 - std::sqrt(0.02);

// Overlaps are areas. Side by side at 0.19 the depth is 0.2 - 0.19 = 0.01 over a shared length of
// 0.6, and each of the two contacts takes half of 0.006. When B is shifted by 0.2 the shared
// length is 0.4, hence 0.002 each. Crossing axes share a parallelogram of 0.2 · 0.2 / sin(angle),
// which is 0.04 at 90°. Pairs with a small gap, such as 0.8015 - 0.8, still count as contacts but
// with overlap 0.
const PairCase pairCases[] = {
    {"far apart", origin, {0.3, 0.1, {0.9, 0.1}}, false, {}},
    {"end to end, just not touching", origin, {0.3, 0.1, {0.8021, 0.0}}, false, {}},
    {"end to end, same direction, touching", origin, {0.3, 0.1, {0.8015, 0.0}}, false,
     {{left, point({0.4, 0.0}, 6), point({-0.4, 0.0}, 2), 0.0}}},
    {"end to end, opposite directions, touching", origin, {0.3, 0.1, {0.8015, 0.0}, pi}, false,
     {{left, point({0.4, 0.0}, 6), point({-0.4, 0.0}, 6), 0.0}}},
    {"end to end, sunk", origin, {0.3, 0.1, {0.7, 0.0}}, false,
     {{left, point({0.4, 0.0}, 6), point({-0.4, 0.0}, 2), halfDepthSquared(0.1)}}},
    {"end to end, A beyond B", origin, {0.3, 0.1, {-0.8015, 0.0}}, false,
     {{right, point({-0.4, 0.0}, 2), point({0.4, 0.0}, 6), 0.0}}},
    {"side by side, same direction", origin, {0.3, 0.1, {0.0, -0.19}}, false,
     {{up, edge({-0.3, -0.1}, 4, 5), edge({-0.3, 0.1}, 1, 0), 0.003},
      {up, edge({0.3, -0.1}, 5, 4), edge({0.3, 0.1}, 0, 1), 0.003}}},
    {"side by side, opposite directions", origin, {0.3, 0.1, {0.0, -0.19}, pi}, false,
     {{up, edge({-0.3, -0.1}, 4, 5), edge({-0.3, 0.1}, 5, 4), 0.003},
      {up, edge({0.3, -0.1}, 5, 4), edge({0.3, 0.1}, 4, 5), 0.003}}},
    {"side by side, just not touching", origin, {0.3, 0.1, {0.0, -0.2021}}, false, {}},
    {"side by side, B sticks out above", origin, {0.3, 0.1, {0.2, -0.19}}, false,
     {{up, edge({-0.1, -0.1}, 4, 5), edge({-0.3, 0.1}, 1, 0), 0.002},
      {up, edge({0.3, -0.1}, 5, 4), edge({0.1, 0.1}, 0, 1), 0.002}}},
    {"side by side, A sticks out above", origin, {0.3, 0.1, {-0.2, -0.19}}, false,
     {{up, edge({-0.3, -0.1}, 4, 5), edge({-0.1, 0.1}, 1, 0), 0.002},
      {up, edge({0.1, -0.1}, 5, 4), edge({0.3, 0.1}, 0, 1), 0.002}}},
    {"side by side, A covers B", origin, {0.1, 0.1, {0.05, -0.19}}, false,
     {{up, edge({-0.05, -0.1}, 4, 5), edge({-0.1, 0.1}, 1, 0), 0.001},
      {up, edge({0.15, -0.1}, 5, 4), edge({0.1, 0.1}, 0, 1), 0.001}}},
    {"side by side, B covers A", {0.1, 0.1, {}}, {0.3, 0.1, {0.05, -0.19}}, false,
     {{up, edge({-0.1, -0.1}, 4, 5), edge({-0.15, 0.1}, 1, 0), 0.001},
      {up, edge({0.1, -0.1}, 5, 4), edge({0.05, 0.1}, 0, 1), 0.001}}},
    // Radius 0 keeps the gap exact: a gap of exactly contactTolerance is not a contact (<).
    {"side by side, gap exactly the tolerance", {0.3, 0.0, {}},
     {0.3, 0.0, {0.0, -contactTolerance}}, false, {}},
    {"side by side, gap one step below the tolerance", {0.3, 0.0, {}},
     {0.3, 0.0, {0.0, -std::nextafter(contactTolerance, 0.0)}}, false,
     {{up, edge({-0.3, 0.0}, 4, 5), edge({-0.3, 0.0}, 4, 5), 0.0},
      {up, edge({0.3, 0.0}, 5, 4), edge({0.3, 0.0}, 5, 4), 0.0}}},
    // Our choice: coincident centres take the left normal of the mean axis.
    {"parallel, coincident centres", origin, origin, false,
     {{up, edge({-0.3, -0.1}, 4, 5), edge({-0.3, 0.1}, 1, 0), 0.06},
      {up, edge({0.3, -0.1}, 5, 4), edge({0.3, 0.1}, 0, 1), 0.06}}},
    {"collinear and overlapping along the axis", origin, {0.3, 0.1, {0.4, 0.0}}, false,
     {{left, edge({0.2, 0.0}, 5, 5), edge({-0.4, 0.0}, 4, 4), 0.02},
      {left, edge({0.4, 0.0}, 5, 5), edge({-0.2, 0.0}, 4, 4), 0.02}}},
    {"crossing at right angles through both centres", origin, upright, false,
     {{{-s2, s2}, point({0.0, 0.0}, 6), point({0.0, 0.0}, 6), 0.04}}},
    {"crossing at 60° through both centres", origin, {0.3, 0.1, {}, pi / 3}, false,
     {{{-0.5, std::sqrt(0.75)}, point({0.0, 0.0}, 6), point({0.0, 0.0}, 6),
       0.04 / std::sqrt(0.75)}}},
    {"crossing off the centres", origin, {0.3, 0.1, {0.1, 0.05}, pi / 2}, false,
     {{{-s2, -s2}, point({0.1, 0.0}, 6), point({0.0, -0.05}, 2), 0.04}}},
    {"T: B's end pressed on A's side", origin, {0.3, 0.1, {0.05, 0.49}, pi / 2}, false,
     {{down, point({0.05, 0.1}, 0), point({0.0, -0.4}, 2), halfDepthSquared(0.01)}}},
    {"T: A's end pressed on B's side", {0.3, 0.1, {0.05, 0.49}, pi / 2}, origin, false,
     {{up, point({0.0, -0.4}, 2), point({0.05, 0.1}, 0), halfDepthSquared(0.01)}}},
    {"corner: both at their ends", origin, {0.3, 0.1, {0.4, 0.4}, pi / 2}, false,
     {{{-s2, -s2}, point({0.3 + 0.1 * s2, 0.1 * s2}, 6), point({-0.1 * s2, -0.3 - 0.1 * s2}, 2),
       halfDepthSquared(cornerDepth)}}},
    {"at an angle, just not touching", origin, {0.3, 0.1, {0.5021, 0.3}, pi / 2}, true, {}},
    // B's point lies at t = -h exactly, not strictly beyond: it counts as its side.
    {"at an angle, touching", origin, {0.3, 0.1, {0.5015, 0.3}, pi / 2}, true,
     {{left, point({0.4, 0.0}, 6), point({-0.1, -0.3}, 1), 0.0}}},
    // Our choice: coincident closest points push back along the axes
    // of the capsules that are at an end.
    {"B's end exactly on A's axis", origin, {0.3, 0.1, {0.1, 0.3}, pi / 2}, true,
     {{down, point({0.1, 0.1}, 0), point({0.0, -0.4}, 2), pi * 0.1 * 0.1}}},
    {"end points coincide exactly", origin, {0.3, 0.1, {0.3, 0.3}, pi / 2}, true,
     {{left, point({0.4, 0.0}, 6), point({-0.1, -0.3}, 1), pi * 0.1 * 0.1}}},
};

TEST(CapsuleCollision, CapsuleCapsuleTable) {
    for (const PairCase& c : pairCases) {
        SCOPED_TRACE(c.what);
        auto a = makeCapsule(c.a, c.exactAxes);
        auto b = makeCapsule(c.b, c.exactAxes);
        // A new list and new bodies for each row, so the counts below include nothing from earlier
        // rows.
        ContactList list;
        // The returned bool has to agree with what was recorded: true exactly when the row expects
        // contacts.
        EXPECT_EQ(a->collideCapsule(*b, list), !c.contacts.empty());
        // This must stop the test, because the loop below uses the list's indices on c.contacts,
        // which could be shorter.
        ASSERT_EQ(list.size(), c.contacts.size());
        EXPECT_EQ(a->contacts.size(), c.contacts.size());
        EXPECT_EQ(b->contacts.size(), c.contacts.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "contact " << i);
            // Contacts are matched by position, so the order in which collideCapsule records them
            // is part of the expectation. The 1e-9 loosens the arms, the normal's direction and
            // the overlap, but not the normal's unit length, which expectContact holds to 1e-15.
            expectContact(list[i], *a, *b, c.contacts[i], 1e-9);
        }
    }
}

// The smallest cosine c with 1 - c >= 0.0001. Exactly 0.0001 cannot occur: near 1
// the difference is a multiple of 2^-53 and 0.0001 is not, so the boundary is
// tested at the two doubles around it.
double boundaryCosine() {
    // The start may round to either side of the limit. The first loop steps down until the
    // difference is large enough, the second climbs back while the next double still qualifies.
    // The result therefore meets the condition and its upper neighbour does not.
    double c = 1.0 - 0.0001;
    while (1.0 - c < 0.0001) c = std::nextafter(c, 0.0);
    while (1.0 - std::nextafter(c, 1.0) >= 0.0001) c = std::nextafter(c, 1.0);
    return c;
}

TEST(CapsuleCollision, NearlyParallelBoundaryChoosesTheBranch) {
    const double c = boundaryCosine();
    const double above = std::nextafter(c, 1.0);
    // Confirms that the two cosines really straddle the limit; otherwise the branch checks below
    // would prove nothing.
    ASSERT_GE(1.0 - c, 0.0001);
    ASSERT_LT(1.0 - above, 0.0001);
    // Side by side, 0.19 apart: parallel axes give two edge contacts, axes at an
    // angle one point contact at an end.
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign > 0 ? "same direction" : "opposite directions");
        // This axis is exactly (1, 0), so its dot product with b's axis is sign * c without
        // rounding, and the one-step difference between c and above survives.
        const CapsuleShape a{{0.0, 0.19}, {1.0, 0.0}, 0.3, 0.1};
        // The y part is about √0.0002 ≈ 0.014, a tilt of roughly 0.8°. With sign -1 the axes point
        // almost opposite ways and must still choose the same branch.
        CapsuleShape b{{0.0, 0.0}, {sign * c, std::sqrt(1.0 - c * c)}, 0.3, 0.1};
        const TouchPoints angled = capsuleCapsule(a, b);
        // Checked before points[0] is read, since a result holds only count points.
        ASSERT_EQ(angled.count, 1);
        EXPECT_FALSE(angled.points[0].first.edge);
        // Only the axis changes, by one double in its cosine, so a different count can come only
        // from the choice of branch.
        b.axis = Vec2(sign * above, std::sqrt(1.0 - above * above));
        const TouchPoints parallel = capsuleCapsule(a, b);
        ASSERT_EQ(parallel.count, 2);
        EXPECT_TRUE(parallel.points[0].first.edge);
    }
}

// A result holds only the points it found: copies and assignments between
// results of two, one and no points carry exactly those.
TEST(CapsuleCollision, ResultsCopyAndAssignTheirPoints) {
    const CapsuleShape a{{0.0, 0.19}, {1.0, 0.0}, 0.3, 0.1};
    // The three results differ by placement: parallel at distance 0.19 gives two points, an
    // upright b whose axis crosses a's at (0, 0.19) gives one, and a b far away at (5, 5) gives
    // none.
    const TouchPoints two = capsuleCapsule(a, {{0.0, 0.0}, {1.0, 0.0}, 0.3, 0.1});
    const TouchPoints one = capsuleCapsule(a, {{0.0, 0.0}, {0.0, 1.0}, 0.3, 0.1});
    const TouchPoints none = capsuleCapsule(a, {{5.0, 5.0}, {1.0, 0.0}, 0.3, 0.1});
    ASSERT_EQ(two.count, 2);
    ASSERT_EQ(one.count, 1);
    ASSERT_EQ(none.count, 0);
    // Compares the counts first and then reads only that many points. Equality is exact, as a copy
    // involves no arithmetic that could round.
    const auto same = [](const TouchPoints& x, const TouchPoints& y) {
        if (x.count != y.count) return false;
        for (int i = 0; i < x.count; ++i) {
            const ContactGeometry& p = x.points[i];
            const ContactGeometry& q = y.points[i];
            if (!(p.normal == q.normal && p.first.arm == q.first.arm && p.second.arm == q.second.arm &&
                  p.first.edge == q.first.edge && p.overlap == q.overlap))
                return false;
        }
        return true;
    };
    for (const TouchPoints* from : {&two, &one, &none}) {
        const TouchPoints copy(*from);
        EXPECT_TRUE(same(copy, *from));
        for (const TouchPoints* over : {&two, &one, &none}) {
            // The target starts with the points of another result, so all nine pairings are tried.
            // Two over none must gain both points, and none over two must end with count 0.
            TouchPoints target(*over);
            target = *from;
            EXPECT_TRUE(same(target, *from)) << from->count << " points over " << over->count;
        }
    }
    TouchPoints self(two);
    // The reference makes a real self-assignment without writing self = self, which some compilers
    // warn about.
    const TouchPoints& alias = self;
    self = alias;
    EXPECT_TRUE(same(self, two));
}

TEST(CapsuleCollision, EveryPairGivesFiniteUnitNormals) {
    // A sweep over places and angles, coincident and touching ones included.
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const double angle = pi / 8 * j;
            // The remainder and the integer quotient of i span a 4 × 4 grid from -0.1 to 0.05 in
            // both directions. At i = 10 both are 2, which puts b's centre exactly on a's.
            const Vec2 centre(0.05 * (i % 4) - 0.1, 0.05 * (i / 4) - 0.1);
            const CapsuleShape a{{0.0, 0.0}, {1.0, 0.0}, 0.3, 0.1};
            const CapsuleShape b{centre, {std::cos(angle), std::sin(angle)}, 0.2, 0.05};
            const TouchPoints touch = capsuleCapsule(a, b);
            // Every pair here must touch: b's centre is at most 0.1 from a's axis, less than the
            // radii's sum of 0.15. Without this check a pair with no points would skip the loop
            // below and pass unnoticed.
            ASSERT_GT(touch.count, 0);
            for (int k = 0; k < touch.count; ++k) {
                const ContactGeometry& p = touch.points[k];
                EXPECT_TRUE(finite(p.normal) && finite(p.first.arm) && finite(p.second.arm));
                EXPECT_TRUE(nearly(p.normal.length(), 1.0, 1e-12));
                EXPECT_TRUE(std::isfinite(p.overlap));
            }
        }
    }
}

}  // namespace
