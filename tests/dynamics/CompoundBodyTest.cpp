/*
 * The tests check how a body made of other bodies passes integration, forces, collisions, hit
 * tests, drawing and deletion on to its members. In the fixture the members are probes that write
 * their calls into one shared log, so the order and number of calls can be compared as lists of
 * strings. The last test uses real balls and capsules instead, and compares the contacts found
 * through the compounds with those of plain loops over the members.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/solver/ContactSolver.h"
#include "support/ProbeBody.h"
#include "support/RecordingPainter.h"

namespace {

using Log = ProbeBody::Log;

// The log entries of one operation, in order.
Log only(const Log& log, const std::string& operation) {
    Log out;
    // The space after the operation keeps a longer word with the same beginning from matching.
    for (const std::string& entry : log)
        if (entry.rfind(operation + " ", 0) == 0) out.push_back(entry);
    return out;
}

// A compound of probe members spread along x with different box sizes.
class CompoundBodyTest : public ::testing::Test {
protected:
    // Members write here even while being destroyed, so the log has to outlive the compound.
    // TearDown sees to that by deleting the compound before the fixture's fields go.
    Log log;
    CompoundBody* compound = new CompoundBody();  // owned by the test until handed to a world
    // The same pointers as in the compound, which owns them; they dangle once it is deleted.
    std::vector<ProbeBody*> members;

    // Member i sits at (i, -0.5i) with half-size (0.1 + 0.05i, 0.2). The differing places and
    // widths let a test tell whose edge or position it sees.
    void addMembers(int n) {
        for (int i = 0; i < n; ++i) {
            auto* m = new ProbeBody("m" + std::to_string(i), Vec2(i * 1.0, i * -0.5),
                                    Vec2(0.1 + 0.05 * i, 0.2), &log);
            compound->members.push_back(m);
            members.push_back(m);
        }
    }
    void TearDown() override { delete compound; }
};

// Until the first integrate the box reaches 1e7 each way, so a box check against it rules out
// nothing nearer than that.
TEST_F(CompoundBodyTest, StartsAsAnUnboundedShapelessBody) {
    EXPECT_EQ(compound->name, "");
    EXPECT_EQ(compound->sensorCount, 0);
    EXPECT_EQ(compound->extentMin, Vec2(-1e7, -1e7));
    EXPECT_EQ(compound->extentMax, Vec2(1e7, 1e7));
}

TEST_F(CompoundBodyTest, ExtentsAreExactlyTheUnionOfTheMembersAfterIntegrate) {
    addMembers(4);
    // In 0.02 this moves m2 down by 1, from y = -1 to -2 and so below m3 at -1.5. The lower edge
    // must then come from m2; a union taken before the members moved would give m3's.
    members[2]->velocity = Vec2(0.0, -50.0);
    const double dt = 0.02;
    compound->integrate(dt);
    EXPECT_EQ(compound->extentMin, Vec2(members[0]->extentMin.x, members[2]->extentMin.y));
    EXPECT_EQ(compound->extentMax, Vec2(members[3]->extentMax.x, members[0]->extentMax.y));
    EXPECT_EQ(members[2]->position, Vec2(2.0, -1.0 - 1.0));
    EXPECT_EQ(only(log, "integrate"), (Log{"integrate m0", "integrate m1", "integrate m2", "integrate m3"}));
}

// The spring's pull must already be in the force when a member uses it. Had the members gone
// first, m0 would have seen only the (0, 1) set by hand.
TEST_F(CompoundBodyTest, SpringsActBeforeMembersTurnForcesIntoVelocity) {
    addMembers(2);
    compound->springs.emplace_back(*members[0], *members[1], 0.5, 2.0);
    members[0]->force = Vec2(0.0, 1.0);
    ContactList contacts;
    ContactSolver solver(contacts);
    compound->velocityFromForces(solver);
    // Members are (0, 0) and (1, -0.5): length sqrt(1.25), k = (1 - 0.5/len)·2.
    const Vec2 d(-1.0, 0.5);
    // The length is about 1.118, so k is about 1.106. The spring is stretched past its rest length
    // 0.5 and pulls m0 towards m1 with about (1.106, -0.553); m1 gets the opposite.
    const double k = (1.0 - 0.5 / d.length()) * 2.0;
    EXPECT_DOUBLE_EQ(members[0]->forceSeen.x, -k * d.x);
    EXPECT_DOUBLE_EQ(members[0]->forceSeen.y, 1.0 - k * d.y);
    EXPECT_DOUBLE_EQ(members[1]->velocity.x, k * d.x);
    EXPECT_EQ(members[0]->force, Vec2());
}

// With all boxes in one place the box check skips no pair, leaving 11 · 10 / 2 = 55. The whole
// sequence is compared, not just the count.
TEST_F(CompoundBodyTest, CollideMembersTestsEveryPairOnceInNestedOrder) {
    addMembers(11);
    for (ProbeBody* m : members) m->placeAt(Vec2(0.5, 0.5));  // every box overlaps every other
    ContactList list;
    compound->collideMembers(list);
    Log expected;
    for (int i = 0; i < 11; ++i)
        for (int j = i + 1; j < 11; ++j) expected.push_back("collide m" + std::to_string(i) + " m" + std::to_string(j));
    EXPECT_EQ(only(log, "collide"), expected);
    EXPECT_EQ(expected.size(), 55u);
}

// Boxes of half-size 0.5 in a row along x. Pairs whose boxes lie up to
// contactTolerance apart are tested; farther pairs are not.
TEST_F(CompoundBodyTest, MemberPairsWithBoxesFartherApartThanTheToleranceAreSkipped) {
    const double tol = contactTolerance;
    addMembers(5);
    // No integrate runs here, so the boxes come from placeAt, and the half-size has to be set
    // before it.
    for (ProbeBody* m : members) m->halfSize = Vec2(0.5, 0.5);
    members[0]->placeAt(Vec2(0.0, 0.0));
    members[1]->placeAt(Vec2(1.0, 0.0));              // touches m0
    members[2]->placeAt(Vec2(2.0 + 0.9 * tol, 0.0));  // 0.9 tolerance from m1
    members[3]->placeAt(Vec2(3.0 + 2.0 * tol, 0.0));  // 1.1 tolerance from m2
    // It shares its x with m3, so only the check along y can rule this pair out.
    members[4]->placeAt(Vec2(3.0 + 2.0 * tol, 1.0 + 1.5 * tol));  // 1.5 tolerance above m3
    ContactList list;
    compound->collideMembers(list);
    EXPECT_EQ(only(log, "collide"), (Log{"collide m0 m1", "collide m1 m2"}));

    log.clear();
    // Its right edge is half a tolerance from m0's left edge but more than a whole unit from m1's,
    // so only m0 is tested.
    ProbeBody other("other", Vec2(-1.0 - 0.5 * tol, 0.0), Vec2(0.5, 0.5));
    compound->collide(other, list);
    EXPECT_EQ(only(log, "collide"), (Log{"collide m0 other"}));
}

// The result is true if any member touches, but the loop must not stop there: a short-circuiting
// "or" would skip m2 and lose its contacts.
TEST_F(CompoundBodyTest, CollideForwardsToEveryMemberAndReportsAnyTouch) {
    addMembers(3);
    ProbeBody other("other", Vec2(), Vec2(3.0, 3.0));
    ContactList list;
    EXPECT_FALSE(compound->collide(other, list));
    EXPECT_EQ(only(log, "collide"), (Log{"collide m0 other", "collide m1 other", "collide m2 other"}));
    members[1]->contactOnCollide = true;
    log.clear();
    EXPECT_TRUE(compound->collide(other, list));
    EXPECT_EQ(only(log, "collide").size(), 3u) << "members after the touching one are still tested";
    EXPECT_EQ(list.size(), 1u);

    // The sides belong to the members; clearing the compound clears them.
    EXPECT_EQ(members[1]->contacts.size(), 1u);
    compound->clearContacts();
    EXPECT_TRUE(members[1]->contacts.empty());
    // The other body is no member of the compound, so it clears its own side.
    other.clearContacts();
}

TEST_F(CompoundBodyTest, HitTestReportsTheFirstMemberHit) {
    addMembers(3);
    members[2]->placeAt(Vec2(1.0, -0.5));  // now on top of m1
    Vec2 local(9.0, 9.0);
    Body* hit = nullptr;
    // The point lies 0.05 right of the shared centre, inside both m1 and m2, and member order
    // decides. The local point is measured from the hit member's centre.
    EXPECT_TRUE(compound->hitTest(Vec2(1.05, -0.5), local, hit));
    EXPECT_EQ(hit, members[1]);
    EXPECT_TRUE(std::abs(local.x - 0.05) < 1e-12);

    hit = nullptr;
    // The odd values show that a miss leaves both output arguments untouched.
    local = Vec2(9.0, 9.0);
    EXPECT_FALSE(compound->hitTest(Vec2(50.0, 50.0), local, hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(local, Vec2(9.0, 9.0));
}

// One colour call serves both springs. They come first so that the members are painted over them.
TEST_F(CompoundBodyTest, DrawsSpringsInLightGrayThenMembers) {
    addMembers(3);
    compound->springs.emplace_back(*members[0], *members[1], 1.0, 1.0);
    compound->springs.emplace_back(*members[1], *members[2], 1.0, 1.0);
    RecordingPainter painter;
    compound->draw(painter);
    std::vector<std::string> calls;
    for (const auto& c : painter.calls) calls.push_back(c.name);
    EXPECT_EQ(calls, (std::vector<std::string>{"setLineColour", "drawLine", "drawLine", "drawRectangle",
                                               "drawRectangle", "drawRectangle"}));
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{211, 211, 211, 0}));
    EXPECT_EQ(only(log, "draw"), (Log{"draw m0", "draw m1", "draw m2"}));
}

TEST_F(CompoundBodyTest, OwnsItsMembers) {
    addMembers(3);
    delete compound;
    // TearDown deletes this pointer again, which does nothing once it is null.
    compound = nullptr;
    EXPECT_EQ(only(log, "destroy"), (Log{"destroy m0", "destroy m1", "destroy m2"}));
}

// Real shapes: the box check must leave every contact the unchecked member loops
// find, in their order, including a ball that touches a wall from farther than
// its box reaches (a wall's box has no margin) and pairs near the tolerance.
TEST(CompoundBodyContacts, BoxChecksKeepEveryContactOfTheUncheckedLoops) {
    // The fixed seed repeats the same scenes in every run of one build; another compiler or
    // library may draw different ones.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-1.5 * contactTolerance, 1.5 * contactTolerance);
    std::uniform_real_distribution<double> where(0.0, 1.2);
    // Turns contacts into plain numbers, since the two lists hold different side objects. The
    // numbers are compared exactly: both runs do the same arithmetic on unmoved bodies. Each
    // contact needs a second side here.
    const auto describe = [](const ContactList& list) {
        std::vector<std::vector<double>> out;
        for (const Contact& c : list) {
            out.push_back({c.first->normal.x, c.first->normal.y, c.first->arm.x, c.first->arm.y, c.overlap,
                           c.second->arm.x, c.second->arm.y});
        }
        return out;
    };
    std::size_t found = 0;
    for (int round = 0; round < 200; ++round) {
        CompoundBody a;
        CompoundBody b;
        // Five balls of A in a row 0.2 apart centre to centre (touching up to the
        // jitter), a capsule, and four balls of B scattered over the same patch.
        for (int i = 0; i < 5; ++i)
            a.members.push_back(new Ball(0.1, 0.1 + 0.2 * i + jitter(rng), 0.1 + 0.75 * contactTolerance + jitter(rng),
                                         "a", 0, 0.0, 0.5, blackColour, transparentColour));
        a.members.push_back(new Capsule(0.3, 0.1, where(rng), where(rng), where(rng) * 3.0, "cap", 0, 0, 0.5,
                                        blackColour, transparentColour));
        for (int i = 0; i < 4; ++i)
            b.members.push_back(new Ball(0.1, where(rng), where(rng), "b", 0, 0.0, 0.5, blackColour, transparentColour));
        // A step of zero moves nothing but brings the boxes up to date for the checks below.
        a.integrate(0.0);
        b.integrate(0.0);
        // The row's balls have their lowest points 0.75 tolerances above the floor, give or take
        // 1.5 of jitter: from 0.75 below it to 2.25 above, so some touch and some do not.
        Border floor(0.0, 0.0, 0.0, 1.0, "floor");

        ContactList checked;
        a.collideMembers(checked);
        a.collide(b, checked);
        a.collide(floor, checked);
        b.collide(a, checked);

        ContactList unchecked;
        for (std::size_t i = 0; i < a.members.size(); ++i)
            for (std::size_t j = i + 1; j < a.members.size(); ++j) a.members[i]->collide(*a.members[j], unchecked);
        // This is what a.collide(b) comes to: each member of A meets B as a whole, and B passes it
        // to its own members. That is why A's loop is outside while B's member makes the call.
        for (Body* ma : a.members)
            for (Body* mb : b.members) mb->collide(*ma, unchecked);
        for (Body* ma : a.members) ma->collide(floor, unchecked);
        // For b.collide(a) the roles swap, so both the nesting and the caller change.
        for (Body* mb : b.members)
            for (Body* ma : a.members) ma->collide(*mb, unchecked);

        ASSERT_EQ(describe(checked), describe(unchecked)) << "round " << round;
        found += checked.size();
    }
    // Two empty lists would also agree, so this asks for more than five contacts a round on
    // average.
    EXPECT_GT(found, 1000u) << "the scenes should touch often";
}

}  // namespace
