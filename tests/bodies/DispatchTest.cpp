// The two-level double dispatch: whichever body comes first, a pair
// reaches the one test for its kinds, and that test puts its own first body first.

#include <memory>

#include <gtest/gtest.h>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "draw/Colour.h"
#include "Expect.h"

namespace {

enum Kind { BallKind, CapsuleKind, BorderKind };
const char* kindName(Kind k) {
    return k == BallKind ? "ball" : k == CapsuleKind ? "capsule" : "border";
}

// Bodies that touch in every pair of kinds: body 0 of each kind on the floor
// y = 0 (a ball at x 0, a capsule lying flat from x 0.05 to 0.65); body 1 of a
// kind touches body 0 of the same kind (a ball at x 0.15, a capsule stacked 0.15
// above, the left wall x = -0.05, which meets the floor but never touches it).
std::unique_ptr<Body> make(Kind kind, int which) {
    switch (kind) {
        case BallKind:
            return std::make_unique<Ball>(0.1, 0.15 * which, 0.1, "ball", 0, 0.0, 0.5, blackColour,
                                          transparentColour);
        case CapsuleKind:
            return std::make_unique<Capsule>(0.3, 0.1, 0.35, 0.1 + 0.15 * which, 0.0, "capsule",
                                             0, 0, 0.5, blackColour, transparentColour);
        case BorderKind:
            return which == 0 ? std::make_unique<Border>(0.0, 0.0, 0.0, 1.0, "floor")
                              : std::make_unique<Border>(-0.05, 0.0, 1.0, 0.0, "left");
    }
    return nullptr;
}

struct DispatchCase {
    Kind x;  // the body whose collide is called
    Kind y;  // its argument
    bool xFirst;  // the test's first body is x (otherwise y)
    std::size_t contacts;
    bool edges;  // edge sides on the first body
};

// X.collide(Y) calls Y's operation for X's kind; same kinds therefore put Y first.
const DispatchCase dispatchCases[] = {
    {BallKind, BallKind, false, 1, false},        // Y.collideBall(X)
    {BallKind, CapsuleKind, false, 1, false},     // capsule.collideBall(ball)
    {CapsuleKind, BallKind, true, 1, false},      // ball reverses into capsule.collideBall
    {BallKind, BorderKind, true, 1, false},       // border reverses into ball.collideBorder
    {BorderKind, BallKind, false, 1, false},      // ball.collideBorder(border)
    {CapsuleKind, CapsuleKind, false, 2, true},   // Y.collideCapsule(X), side by side
    {CapsuleKind, BorderKind, true, 2, true},     // border reverses into capsule.collideBorder
    {BorderKind, CapsuleKind, false, 2, true},    // capsule.collideBorder(border), lying flat
    {BorderKind, BorderKind, false, 0, false},    // nothing
};

TEST(Dispatch, BothOrdersOfEveryPairReachTheOneTest) {
    for (const DispatchCase& c : dispatchCases) {
        SCOPED_TRACE(::testing::Message() << kindName(c.x) << ".collide(" << kindName(c.y) << ")");
        auto x = make(c.x, 0);
        auto y = make(c.y, c.x == c.y ? 1 : 0);
        ContactList list;
        EXPECT_EQ(x->collide(*y, list), c.contacts > 0);
        ASSERT_EQ(list.size(), c.contacts);
        Body* first = c.xFirst ? x.get() : y.get();
        Body* second = c.xFirst ? y.get() : x.get();
        for (const Contact& contact : list) {
            EXPECT_EQ(contact.first->body, first);
            EXPECT_EQ(contact.second->body, second);
            EXPECT_EQ(contact.first->sign, +1);
            EXPECT_EQ(contact.second->sign, -1);
            EXPECT_EQ(contact.first->kind == EdgeContact, c.edges);
            // The normal points from the second body to the first.
            const Vec2 n = contact.first->normal;
            if (auto* wall = dynamic_cast<Border*>(second))
                EXPECT_TRUE(n == wall->wallNormal);
            else
                EXPECT_GT(dot(n, first->position - second->position), 0.0);
        }
        EXPECT_EQ(first->contacts.size(), c.contacts);
        EXPECT_EQ(second->contacts.size(), c.contacts);
    }
}

}  // namespace
