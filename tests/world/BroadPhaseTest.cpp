#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/ProbeBody.h"
#include "world/World.h"

namespace {

// A world of probe boxes; the world owns them, the fixture keeps typed pointers.
class BroadPhaseTest : public ::testing::Test {
protected:
    World world;
    std::vector<ProbeBody*> probes;

    ProbeBody& add(const std::string& name, Vec2 centre, Vec2 half) {
        auto* p = new ProbeBody(name, centre, half);
        world.addBody(p);
        probes.push_back(p);
        return *p;
    }

    // Every collide call of this pass as (caller index, other index), in call order.
    std::vector<std::pair<int, int>> takeCollisions() {
        std::vector<std::pair<int, int>> calls;
        for (ProbeBody* p : probes) {
            for (Body* other : p->collidedWith) calls.emplace_back(p->registrationIndex, other->registrationIndex);
            p->collidedWith.clear();
        }
        return calls;
    }

    static bool boxesOverlap(const Body& a, const Body& b) {
        return a.extentMin.x <= b.extentMax.x && b.extentMin.x <= a.extentMax.x &&
               a.extentMin.y <= b.extentMax.y && b.extentMin.y <= a.extentMax.y;
    }
};

std::vector<std::string> names(const std::vector<Body*>& list) {
    std::vector<std::string> out;
    for (const Body* b : list) out.push_back(b->name);
    return out;
}

TEST_F(BroadPhaseTest, MatchesBruteForceOverlapOnRandomBoxesOverSeveralSteps) {
    // Coordinates on a coarse grid, so that many boxes touch exactly or share a
    // low bound: closed intervals and equal keys are both exercised.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> coord(0, 80);
    std::uniform_int_distribution<int> size(1, 6);
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        add("p" + std::to_string(i), Vec2(coord(rng) * 0.5, coord(rng) * 0.5),
            Vec2(size(rng) * 0.25, size(rng) * 0.25));
    }

    for (int pass = 0; pass < 5; ++pass) {
        world.findContacts();
        const auto calls = takeCollisions();

        std::set<std::pair<int, int>> seen;
        for (const auto& [caller, other] : calls) {
            EXPECT_LT(caller, other) << "the body added first gets collide";
            EXPECT_TRUE(seen.insert({caller, other}).second)
                << "pair " << caller << "," << other << " tested twice";
        }
        std::set<std::pair<int, int>> expected;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (boxesOverlap(*probes[i], *probes[j])) expected.insert({i, j});
        EXPECT_EQ(seen, expected) << "pass " << pass;
        EXPECT_GT(expected.size(), 100u) << "the scene should be dense enough to mean something";

        // Pairs are tested in (first, second) registration order.
        EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));

        for (int axis = 0; axis < 2; ++axis) {
            const auto& list = world.sweepLists[static_cast<std::size_t>(axis)];
            ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [axis](const Body* a, const Body* b) {
                return axis == 0 ? a->extentMin.x < b->extentMin.x : a->extentMin.y < b->extentMin.y;
            }));
            std::set<const Body*> distinct(list.begin(), list.end());
            EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
        }

        for (ProbeBody* p : probes) p->placeAt(Vec2(coord(rng) * 0.5, coord(rng) * 0.5));
    }
    for (ProbeBody* p : probes) EXPECT_EQ(p->collideMembersCalls, 5);
}

TEST_F(BroadPhaseTest, ClosedIntervalsOnEachAxis) {
    struct Case {
        const char* what;
        Vec2 centreB;
        bool collide;
    };
    // A is the unit box around the origin; B is a unit box placed relative to it.
    const Case cases[] = {
        {"touching on x, overlapping on y", Vec2(1.0, 0.25), true},
        {"touching on y, overlapping on x", Vec2(0.25, 1.0), true},
        {"touching at a corner", Vec2(1.0, 1.0), true},
        {"overlapping on x, apart on y", Vec2(0.25, 1.0 + 1e-12), false},
        {"apart on x, overlapping on y", Vec2(1.0 + 1e-12, 0.0), false},
    };
    ProbeBody& a = add("A", Vec2(0.0, 0.0), Vec2(0.5, 0.5));
    ProbeBody& b = add("B", Vec2(5.0, 5.0), Vec2(0.5, 0.5));
    for (const Case& c : cases) {
        b.placeAt(c.centreB);
        world.findContacts();
        EXPECT_EQ(a.collidedWith.size(), c.collide ? 1u : 0u) << c.what;
        EXPECT_TRUE(b.collidedWith.empty()) << c.what;
        const BodyPair pair(&a, &b);
        EXPECT_EQ(world.overlapXY.contains(pair), c.collide) << c.what;
        a.collidedWith.clear();
    }
    // The last case overlaps on y only: the pair is in neither set, since x comes first.
    b.placeAt(Vec2(0.25, 3.0));
    world.findContacts();
    EXPECT_TRUE(world.overlapX.contains(BodyPair(&a, &b)));
    EXPECT_FALSE(world.overlapXY.contains(BodyPair(&a, &b)));
}

TEST_F(BroadPhaseTest, LaterAddedBodyFirstInSweepStillLetsTheEarlierOneCollide) {
    ProbeBody& a = add("A", Vec2(1.0, 1.0), Vec2(0.5, 0.5));
    ProbeBody& b = add("B", Vec2(0.5, 0.5), Vec2(0.5, 0.5));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"B", "A"}));
    ASSERT_EQ(a.collidedWith.size(), 1u);
    EXPECT_EQ(a.collidedWith[0], &b);
    EXPECT_TRUE(b.collidedWith.empty());
}

TEST_F(BroadPhaseTest, EqualKeysKeepTheOrderOfThePreviousStep) {
    ProbeBody& x = add("X", Vec2(5.0, 0.0), Vec2(0.5, 0.5));
    ProbeBody& y = add("Y", Vec2(3.0, 0.0), Vec2(0.5, 0.5));
    ProbeBody& z = add("Z", Vec2(5.0, 0.0), Vec2(0.5, 0.5));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"Y", "X", "Z"}));

    // Y now shares X's key: it stays ahead of X, where the last step left it,
    // rather than going back to the order of addition.
    y.placeAt(Vec2(5.0, 0.0));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"Y", "X", "Z"}));
    for (int i = 0; i < 3; ++i) world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"Y", "X", "Z"}));

    // A body moving past the equal ones does not disturb their order.
    x.placeAt(Vec2(9.0, 0.0));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"Y", "Z", "X"}));
    x.placeAt(Vec2(-2.0, 0.0));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"X", "Y", "Z"}));
    (void)z;
}

TEST_F(BroadPhaseTest, MemberContactsComeFirstInSweepOrderThenPairsInPairOrder) {
    ProbeBody& a = add("A", Vec2(2.0, 0.0), Vec2(1.0, 1.0));
    ProbeBody& b = add("B", Vec2(0.0, 0.0), Vec2(1.0, 1.0));
    ProbeBody& c = add("C", Vec2(1.0, 0.5), Vec2(1.0, 1.0));
    ProbeBody& far = add("far", Vec2(50.0, 50.0), Vec2(1.0, 1.0));
    for (ProbeBody* p : probes) {
        p->contactOnCollide = true;
        p->contactOnCollideMembers = true;
    }
    world.findContacts();

    // Sweep order on x: B, C, A, far; member contacts (no second side) in that order,
    // then the pairs by registration index: (A,B), (A,C), (B,C).
    std::vector<std::pair<const Body*, const Body*>> order;
    for (const Contact& contact : world.contactList)
        order.emplace_back(contact.first->body, contact.second ? contact.second->body : nullptr);
    const std::vector<std::pair<const Body*, const Body*>> expected = {
        {&b, nullptr}, {&c, nullptr}, {&a, nullptr}, {&far, nullptr}, {&a, &b}, {&a, &c}, {&b, &c},
    };
    EXPECT_EQ(order, expected);
}

TEST_F(BroadPhaseTest, EmptyWorldAndSingleBody) {
    world.findContacts();
    EXPECT_TRUE(world.contactList.empty());
    EXPECT_EQ(world.overlapX.size(), 0u);
    world.step();
    EXPECT_TRUE(world.contactList.empty());

    ProbeBody& only = add("only", Vec2(), Vec2(1e7, 1e7));
    only.contactOnCollideMembers = true;
    world.findContacts();
    EXPECT_EQ(only.collideMembersCalls, 1);
    EXPECT_TRUE(only.collidedWith.empty());
    EXPECT_EQ(world.overlapX.size(), 0u);
    EXPECT_EQ(world.contactList.size(), 1u);
}

}  // namespace
