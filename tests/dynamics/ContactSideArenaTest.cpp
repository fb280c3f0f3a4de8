#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "dynamics/ContactSideArena.h"
#include "support/ProbeBody.h"
#include "support/Scenes.h"

namespace {

// More sides than one block holds, spread over two bodies: each attaches to its
// body in order, every address stays put while more are made, a clear keeps
// the storage and the next round reuses it without growing.
TEST(ContactSideArenaTest, SidesAttachStayPutAndReuseTheStorageAfterClear) {
    ContactSideArena arena;
    ProbeBody a("a", Vec2(), Vec2(1.0, 1.0));
    ProbeBody b("b", Vec2(), Vec2(1.0, 1.0));
    std::vector<BodyContact*> made;
    for (int i = 0; i < 600; ++i) {
        if (i % 3 == 0)
            made.push_back(arena.make(b, -1, Vec2(i, 0.0), Vec2(1.0, 0.0), i, i + 1));
        else
            made.push_back(arena.make(a, +1, Vec2(0.0, i), Vec2(0.0, 1.0), -1));
    }
    EXPECT_EQ(arena.size(), 600u);
    const std::size_t capacity = arena.capacity();
    EXPECT_GE(capacity, 600u);
    EXPECT_EQ(std::set<BodyContact*>(made.begin(), made.end()).size(), 600u);
    ASSERT_EQ(a.contacts.size(), 400u);
    ASSERT_EQ(b.contacts.size(), 200u);
    for (int i = 0; i < 600; ++i) {
        const BodyContact& side = *made[static_cast<std::size_t>(i)];
        EXPECT_TRUE(side.inArena);
        if (i % 3 == 0) {
            EXPECT_EQ(b.contacts[static_cast<std::size_t>(i / 3)], &side);
            EXPECT_EQ(side.kind, EdgeContact);
            EXPECT_EQ(side.arm, Vec2(i, 0.0)) << "a side made early is not disturbed by later ones";
            EXPECT_EQ(side.sensorEnd, i + 1);
        } else {
            EXPECT_EQ(side.kind, PointContact);
            EXPECT_EQ(side.armCrossNormal, 0.0);
        }
    }

    // The bodies drop the sides without deleting them (the arena owns them).
    a.clearContacts();
    b.clearContacts();
    arena.clear();
    EXPECT_EQ(arena.size(), 0u);
    EXPECT_EQ(arena.capacity(), capacity);
    std::set<BodyContact*> again;
    for (int i = 0; i < 600; ++i) again.insert(arena.make(a, +1, Vec2(), Vec2(1.0, 0.0), -1));
    EXPECT_EQ(again, std::set<BodyContact*>(made.begin(), made.end()));
    EXPECT_EQ(arena.capacity(), capacity);
    // a dies holding arena sides: it must leave them to the arena.
}

// Shapes registered with a world make their sides in its arena; the same shapes
// outside a world make them on the heap, owned by the body, as before.
TEST(ContactSideArenaTest, ShapesInAWorldUseItsArenaOthersTheHeap) {
    Ball loose(0.5, 0.0, 0.4, "ball", 0, 0.0, 0.5, blackColour, transparentColour);
    Border looseFloor(0.0, 0.0, 0.0, 1.0, "floor");
    ContactList list;
    ASSERT_TRUE(loose.collide(looseFloor, list));
    EXPECT_FALSE(loose.contacts[0]->inArena);
    EXPECT_FALSE(looseFloor.contacts[0]->inArena);

    auto world = makeDemoWorld(4);
    for (int step = 1; step <= 300; ++step) {
        world->step();
        // Every contact of the demo has two sides, both in the arena.
        std::size_t sides = 0;
        for (const Body* body : world->leafBodies) {
            for (const BodyContact* side : body->contacts) {
                EXPECT_TRUE(side->inArena);
                ++sides;
            }
        }
        EXPECT_EQ(sides, 2 * world->contactList.size());
        EXPECT_EQ(world->sideArena.size(), sides) << "step " << step << ": last step's sides are gone";
    }
}

}  // namespace
