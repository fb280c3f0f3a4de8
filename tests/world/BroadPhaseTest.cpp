#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Constants.h"
#include "support/ProbeBody.h"
#include "support/Scenes.h"
#include "dynamics/CompoundBody.h"
#include "world/World.h"

namespace {

// A world of probe boxes; the world owns them, the fixture keeps typed pointers.
// Every test runs with both broad phases: the parameter is literalBroadPhase.
class BroadPhaseTest : public ::testing::TestWithParam<bool> {
protected:
    World world;
    std::vector<ProbeBody*> probes;

    BroadPhaseTest() { world.literalBroadPhase = GetParam(); }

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

TEST_P(BroadPhaseTest, MatchesBruteForceOverlapOnRandomBoxesOverSeveralSteps) {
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

TEST_P(BroadPhaseTest, ClosedIntervalsOnEachAxis) {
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
    // Overlapping on x only: the literal sweep keeps the pair in overlapX, the
    // default one stores no x-only pairs at all.
    b.placeAt(Vec2(0.25, 3.0));
    world.findContacts();
    EXPECT_EQ(world.overlapX.contains(BodyPair(&a, &b)), world.literalBroadPhase);
    EXPECT_EQ(world.overlapX.size(), world.literalBroadPhase ? 1u : 0u);
    EXPECT_FALSE(world.overlapXY.contains(BodyPair(&a, &b)));
}

TEST_P(BroadPhaseTest, LaterAddedBodyFirstInSweepStillLetsTheEarlierOneCollide) {
    ProbeBody& a = add("A", Vec2(1.0, 1.0), Vec2(0.5, 0.5));
    ProbeBody& b = add("B", Vec2(0.5, 0.5), Vec2(0.5, 0.5));
    world.findContacts();
    EXPECT_EQ(names(world.sweepLists[0]), (std::vector<std::string>{"B", "A"}));
    ASSERT_EQ(a.collidedWith.size(), 1u);
    EXPECT_EQ(a.collidedWith[0], &b);
    EXPECT_TRUE(b.collidedWith.empty());
}

TEST_P(BroadPhaseTest, EqualKeysKeepTheOrderOfThePreviousStep) {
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

TEST_P(BroadPhaseTest, MemberContactsComeFirstInSweepOrderThenPairsInPairOrder) {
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

TEST_P(BroadPhaseTest, EmptyWorldAndSingleBody) {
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

INSTANTIATE_TEST_SUITE_P(BothSweeps, BroadPhaseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Literal" : "Boxes";
                         });

// Everything a broad-phase pass leaves behind that later phases can see.
struct PassRecord {
    std::vector<std::pair<int, int>> pairs;     // overlapXY in set order
    std::vector<std::pair<int, int>> contacts;  // (first body, second body or -1) per entry
    std::vector<int> sweepX;                    // list 0 after the pass
    std::vector<int> sweepY;                    // list 1 after the pass
};

PassRecord record(World& world) {
    world.contactList.clear();
    for (Body* body : world.bodies) body->clearContacts();
    world.findContacts();
    PassRecord r;
    for (const BodyPair& p : world.overlapXY)
        r.pairs.emplace_back(p.first->registrationIndex, p.second->registrationIndex);
    for (const Contact& c : world.contactList)
        r.contacts.emplace_back(c.first->body->registrationIndex,
                                c.second ? c.second->body->registrationIndex : -1);
    for (const Body* b : world.sweepLists[0]) r.sweepX.push_back(b->registrationIndex);
    for (const Body* b : world.sweepLists[1]) r.sweepY.push_back(b->registrationIndex);
    return r;
}

// Two worlds with the same boxes, one per sweep, moved alike for several passes.
// The boxes sit on a coarse grid, so that many share a low bound or touch
// exactly; four wall-like bodies reach to the unbounded extent on their long
// axis; one box is added after the others but sits left of them all, so that the
// pair order and the sweep order disagree; and one box lies beyond all the others
// on x, touching the last of them, so the sweep runs into the end of the list.
TEST(BroadPhaseSweeps, TheBoxSweepGivesTheLiteralPairsContactsAndListOrders) {
    World worlds[2];
    std::vector<ProbeBody*> probes[2];
    worlds[1].literalBroadPhase = true;
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> coord(0, 40);
    std::uniform_int_distribution<int> size(1, 4);
    std::bernoulli_distribution reports(0.5);
    const double inf = infiniteExtent;
    struct Box {
        Vec2 centre, half;
        bool members, pairs;
    };
    std::vector<Box> boxes = {
        {Vec2(0.0, 10.0), Vec2(inf, 10.0), false, true},    // wall-like: infinite on x
        {Vec2(10.0, 0.0), Vec2(10.0, inf), false, true},    // wall-like: infinite on y
        {Vec2(0.0, -inf), Vec2(inf, inf), true, true},      // reaches to -inf on y only
        {Vec2(0.0, 0.0), Vec2(inf, inf), false, true},      // the whole plane
    };
    for (int i = 0; i < 120; ++i)
        boxes.push_back({Vec2(coord(rng) * 0.5, coord(rng) * 0.5), Vec2(size(rng) * 0.25, size(rng) * 0.25),
                         reports(rng), reports(rng)});
    boxes.push_back({Vec2(-5.0, 5.0), Vec2(0.5, 0.5), true, true});   // added last, first on x
    boxes.push_back({Vec2(21.5, 5.0), Vec2(0.5, 0.5), true, true});   // touches x = 21, the far end
    for (int w = 0; w < 2; ++w) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            auto* p = new ProbeBody("p" + std::to_string(i), boxes[i].centre, boxes[i].half);
            p->contactOnCollideMembers = boxes[i].members;
            p->contactOnCollide = boxes[i].pairs;
            worlds[w].addBody(p);
            probes[w].push_back(p);
        }
    }
    for (int pass = 0; pass < 6; ++pass) {
        const PassRecord fast = record(worlds[0]);
        const PassRecord literal = record(worlds[1]);
        EXPECT_EQ(fast.pairs, literal.pairs) << "pass " << pass;
        EXPECT_EQ(fast.contacts, literal.contacts) << "pass " << pass;
        EXPECT_EQ(fast.sweepX, literal.sweepX) << "pass " << pass;
        EXPECT_EQ(fast.sweepY, literal.sweepY) << "pass " << pass;
        EXPECT_GT(fast.pairs.size(), 300u) << "dense enough to mean something";
        EXPECT_TRUE(worlds[0].overlapX.empty());
        EXPECT_GT(worlds[1].overlapX.size(), fast.pairs.size());
        // The far box touches its neighbour's right side and is found.
        const int last = static_cast<int>(boxes.size()) - 1;
        if (pass == 0) {
            EXPECT_EQ(worlds[0].sweepLists[0].back()->registrationIndex, last);
            EXPECT_NE(std::find(fast.pairs.begin(), fast.pairs.end(), std::make_pair(0, last)), fast.pairs.end());
        }
        // Move the grid boxes, a few of them onto the low bound of a neighbour.
        for (std::size_t i = 4; i + 2 < boxes.size(); ++i) {
            Vec2 c(coord(rng) * 0.5, coord(rng) * 0.5);
            if (i % 7 == 0) c = probes[0][i - 1]->position;
            for (int w = 0; w < 2; ++w) probes[w][i]->placeAt(c);
        }
    }
}

// A world many times taller than its boxes is swept in bands of y. Tall
// columns of boxes on a coarse grid, so that many meet exactly (on band
// edges too), with heights from a sliver to many bands and wall-like boxes on
// both axes: the pairs, contacts and list orders are the literal sweep's over
// several passes. A box the bands cannot place (a coordinate that is not a
// number, crossed y corners) sends the pass to the sweep of the whole list,
// as does a world that is not tall enough to cut.
TEST(BroadPhaseSweeps, TheBandSweepGivesTheLiteralPairsContactsAndListOrders) {
    enum class Spoil { none, notANumber, crossed };
    struct Case {
        const char* name;
        double height;  // of the world the boxes' centres lie in
        Spoil spoil;
        bool bands;     // whether the sweep is to cut it in bands
    };
    const Case cases[] = {
        {"tall", 240.0, Spoil::none, true},
        {"tall, one box not a number", 240.0, Spoil::notANumber, false},
        {"tall, one box with crossed corners", 240.0, Spoil::crossed, false},
        {"short", 0.5, Spoil::none, false},
    };
    const double inf = infiniteExtent;
    for (const Case& c : cases) {
        World worlds[2];
        std::vector<ProbeBody*> probes[2];
        worlds[1].literalBroadPhase = true;
        std::mt19937 rng(91);
        const int rows = static_cast<int>(c.height * 2.0);
        std::uniform_int_distribution<int> column(0, 12);
        std::uniform_int_distribution<int> row(0, rows);
        std::uniform_int_distribution<int> width(1, 4);
        std::uniform_int_distribution<int> tallness(1, 40);
        struct Box {
            Vec2 centre, half;
        };
        std::vector<Box> boxes = {
            {Vec2(0.0, 0.0), Vec2(inf, 0.5)},             // wall-like: infinite on x
            {Vec2(0.0, c.height / 2), Vec2(0.5, inf)},    // wall-like: infinite on y
            {Vec2(3.0, c.height), Vec2(inf, inf)},        // the whole plane
        };
        for (int i = 0; i < 500; ++i) {
            // Most boxes less than a unit tall; in a tall world one in eight up to ten.
            const double half = i % 8 == 0 && c.height > 1.0 ? tallness(rng) * 0.125 : width(rng) * 0.125;
            boxes.push_back({Vec2(column(rng) * 0.5, row(rng) * 0.5), Vec2(width(rng) * 0.25, half)});
        }
        for (int w = 0; w < 2; ++w) {
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                auto* p = new ProbeBody("p" + std::to_string(i), boxes[i].centre, boxes[i].half);
                p->contactOnCollide = i % 3 != 0;
                worlds[w].addBody(p);
                probes[w].push_back(p);
            }
            if (c.spoil == Spoil::notANumber) probes[w][40]->extentMin.y = std::nan("");
            if (c.spoil == Spoil::crossed) std::swap(probes[w][40]->extentMin.y, probes[w][40]->extentMax.y);
        }
        for (int pass = 0; pass < 4; ++pass) {
            const PassRecord fast = record(worlds[0]);
            const PassRecord literal = record(worlds[1]);
            EXPECT_EQ(worlds[0].sweptBands() > 0, c.bands) << c.name << ", pass " << pass;
            if (c.bands) {
                EXPECT_GT(worlds[0].sweptBands(), 96) << c.name;
            }
            // (The whole-list sweep and the literal one pair such a box each
            // in its own way, as they did before the bands; those cases show
            // only that the bands leave it to the whole-list sweep, and keep
            // their boxes where they are.)
            if (c.spoil != Spoil::none) continue;
            EXPECT_EQ(fast.pairs, literal.pairs) << c.name << ", pass " << pass;
            EXPECT_EQ(fast.contacts, literal.contacts) << c.name << ", pass " << pass;
            EXPECT_EQ(fast.sweepX, literal.sweepX) << c.name << ", pass " << pass;
            EXPECT_EQ(fast.sweepY, literal.sweepY) << c.name << ", pass " << pass;
            EXPECT_GT(fast.pairs.size(), 500u) << c.name;
            // Move the grid boxes, a few onto the low corner of a neighbour.
            for (std::size_t i = 3; i < boxes.size(); ++i) {
                Vec2 centre(column(rng) * 0.5, row(rng) * 0.5);
                if (i % 7 == 0) centre = probes[0][i - 1]->position;
                for (int w = 0; w < 2; ++w) probes[w][i]->placeAt(centre);
            }
        }
    }
}

// The state of every simple body of a fresh world after some steps, bit for bit.
// The controllers share one generator that each world's creatures reseed, so a
// world is built only when the previous one has finished its steps.
std::vector<double> stateAfter(int creatures, bool literal, int steps) {
    std::unique_ptr<World> world = creatures == 0 ? makeDemoWorld(3) : makeCreatureWorld(creatures, 3);
    world->literalBroadPhase = literal;
    for (int i = 0; i < steps; ++i) world->step();
    std::vector<double> state;
    for (const Body* b : world->leafBodies) {
        for (double v : {b->position.x, b->position.y, b->angle, b->velocity.x, b->velocity.y, b->angularVelocity})
            state.push_back(v);
    }
    return state;
}

// Whole worlds follow the same path to the last bit with either sweep.
TEST(BroadPhaseSweeps, WorldsTakeTheSamePathWithEitherSweep) {
    for (int creatures : {0, 8}) {
        const std::vector<double> a = stateAfter(creatures, false, 300);
        const std::vector<double> b = stateAfter(creatures, true, 300);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
            return std::memcmp(&x, &y, sizeof x) == 0;
        })) << creatures << " creatures";
    }
}

// The pair storage after a step that paired far more than usual, as the first
// step of a creature world does (its compounds have no box yet): the spike's
// storage is given back, and the ordinary steps after it, whose pair counts
// vary within a factor of a few, neither grow nor shrink it.
TEST(BroadPhaseSweeps, PairStorageDropsASpikeAndThenStaysPut) {
    World world;
    std::vector<Body*> bodies;
    for (int i = 0; i < 160; ++i) {
        auto* p = new ProbeBody("probe", Vec2(i, 0.0), Vec2(0.5, 0.5));
        world.addBody(p);
        bodies.push_back(p);
    }
    PairSet set;
    // Every pair, each added twice: the duplicates go.
    for (Body* a : bodies) {
        for (Body* b : bodies) {
            if (a != b) set.add(BodyPair(a, b));
        }
    }
    set.seal();
    const std::size_t all = bodies.size() * (bodies.size() - 1) / 2;
    ASSERT_EQ(set.size(), all);
    ASSERT_GE(set.capacity(), all);

    // Steps of neighbour pairs (i, i + 1) for i below each count, added in
    // reverse so that seal() must sort them.
    const BodyPair* storage = nullptr;
    for (std::size_t count : {40, 159, 60, 120, 40, 100}) {
        set.clear();
        for (std::size_t i = count; i-- > 0;) set.add(BodyPair(bodies[i + 1], bodies[i]));
        set.seal();
        ASSERT_EQ(set.size(), count);
        EXPECT_LE(set.capacity(), PairSet::spareFactor * count + PairSet::spareRoom) << count;
        std::size_t i = 0;
        for (const BodyPair& pair : set) {
            EXPECT_EQ(pair.first, bodies[i]);
            EXPECT_EQ(pair.second, bodies[i + 1]);
            ++i;
        }
        if (storage != nullptr) {
            EXPECT_EQ(&*set.begin(), storage) << "storage moved at " << count;
        }
        storage = &*set.begin();
    }

}

// In their first step the compounds have no box of their own yet. The box sweep
// pairs them by what their members can reach, the literal sweep with every body:
// the contacts, their order and the sweep lists are still the same, and the box
// sweep forms only a small part of the literal sweep's pairs.
TEST(BroadPhaseSweeps, CompoundsThatHaveNotMovedPairOnlyWhereTheirMembersReach) {
    for (unsigned int seed : {3u, 11u}) {
        std::unique_ptr<World> worlds[2] = {makeCreatureWorld(32, seed), makeCreatureWorld(32, seed)};
        worlds[1]->literalBroadPhase = true;
        // Three members of one creature moved next to the left wall, just within,
        // at and just beyond the contact tolerance, where pairing by reach is tightest.
        for (auto& world : worlds) {
            CompoundBody* creature = nullptr;  // the last one added
            for (Body* body : world->bodies) {
                if (auto* compound = dynamic_cast<CompoundBody*>(body)) creature = compound;
            }
            ASSERT_NE(creature, nullptr);
            const double gaps[] = {0.75 * contactTolerance, contactTolerance, 1.25 * contactTolerance};
            for (int k = 0; k < 3; ++k) {
                auto* ball = dynamic_cast<Ball*>(creature->members[static_cast<std::size_t>(k)]);
                ASSERT_NE(ball, nullptr);
                ball->position.x = ball->radius + gaps[k];
                ball->updateExtents();
            }
        }
        const PassRecord fast = record(*worlds[0]);
        const PassRecord literal = record(*worlds[1]);
        EXPECT_EQ(fast.contacts, literal.contacts) << seed;
        EXPECT_EQ(fast.sweepX, literal.sweepX) << seed;
        EXPECT_EQ(fast.sweepY, literal.sweepY) << seed;
        EXPECT_TRUE(std::includes(literal.pairs.begin(), literal.pairs.end(), fast.pairs.begin(), fast.pairs.end()));
        EXPECT_LT(fast.pairs.size() * 10, literal.pairs.size()) << fast.pairs.size() << " of " << literal.pairs.size();
        EXPECT_GT(fast.contacts.size(), 0u);
    }
}

}  // namespace
