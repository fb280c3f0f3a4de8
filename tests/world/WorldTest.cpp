#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/CompoundBody.h"
#include "support/ProbeBody.h"
#include "support/RecordingPainter.h"
#include "world/World.h"

namespace {

using Log = ProbeBody::Log;

bool near(double a, double b, double rel = 1e-12) {
    return std::fabs(a - b) <= 1e-12 + rel * std::fabs(b);
}

// The log entries that start with one of the given operations, in order.
Log only(const Log& log, std::initializer_list<const char*> operations) {
    Log out;
    for (const std::string& entry : log) {
        for (const char* op : operations) {
            if (entry.rfind(std::string(op) + " ", 0) == 0) out.push_back(entry);
        }
    }
    return out;
}

TEST(WorldTest, NewWorldAndItsClock) {
    World world;
    EXPECT_EQ(world.timeStep(), 0.02);
    EXPECT_EQ(world.stepCount, 0u);
    EXPECT_EQ(world.time, 0.0);
    RecordingPainter painter;
    world.draw(painter);
    ASSERT_FALSE(painter.calls.empty());
    EXPECT_EQ(painter.calls[0].name, "showTextInField");
    EXPECT_EQ(painter.calls[0].text, "Step: 0");

    // An empty world only advances its clock; the time is a running sum, which
    // differs in the last bits from n times dt.
    double sum = 0.0;
    for (int i = 0; i < 1000; ++i) {
        world.step();
        sum = 0.02 + sum;
    }
    EXPECT_EQ(world.stepCount, 1000u);
    EXPECT_EQ(world.time, sum);
    EXPECT_TRUE(world.contactList.empty());
    EXPECT_FALSE(world.hasContacts);
}

TEST(WorldTest, AddBodyRegistersLeavesAndSweepEntries) {
    World world;
    auto* simple = new ProbeBody("simple", Vec2(), Vec2(1.0, 1.0));
    auto* compound = new CompoundBody();
    for (int i = 0; i < 11; ++i)
        compound->members.push_back(new ProbeBody("m" + std::to_string(i), Vec2(i, 0.0), Vec2(0.1, 0.1)));
    world.addBody(simple);
    world.addBody(compound);

    EXPECT_EQ(world.bodies, (std::vector<Body*>{simple, compound}));
    EXPECT_EQ(simple->registrationIndex, 0);
    EXPECT_EQ(compound->registrationIndex, 1);
    ASSERT_EQ(world.leafBodies.size(), 12u);
    EXPECT_EQ(world.leafBodies[0], simple);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(world.leafBodies[static_cast<std::size_t>(i + 1)], compound->members[static_cast<std::size_t>(i)]);
    for (const auto& list : world.sweepLists) EXPECT_EQ(list, (std::vector<Body*>{simple, compound}));
}

// Two touching probes (each reports a contact with the other, and one of its
// own), one far away, and one held by the mouse.
class WorldStepTest : public ::testing::Test {
protected:
    Log log;
    World world;
    ProbeBody* a;
    ProbeBody* b;
    ProbeBody* c;

    void SetUp() override {
        a = new ProbeBody("A", Vec2(0.0, 0.0), Vec2(0.5, 0.5), &log);
        b = new ProbeBody("B", Vec2(0.9, 0.0), Vec2(0.5, 0.5), &log);
        c = new ProbeBody("C", Vec2(5.0, 5.0), Vec2(0.5, 0.5), &log);
        world.addBody(a);
        world.addBody(b);
        world.addBody(c);
    }
    void TearDown() override { log.clear(); }
};

TEST_F(WorldStepTest, PhasesRunInOrderOverBodiesInOrder) {
    a->contactOnCollide = true;
    world.step();
    const Log expected = {
        "clearContacts A", "clearContacts B", "clearContacts C",
        "collideMembers A", "collideMembers B", "collideMembers C",
        "collide A B",
        "velocityFromForces A", "velocityFromForces B", "velocityFromForces C",
        "addContactRows A", "addContactRows B",
        "applyContactForces A", "applyContactForces B", "applyContactForces C",
        "control A", "control B", "control C",
        "integrate A", "integrate B", "integrate C",
    };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(world.hasContacts);
    EXPECT_EQ(a->dtSeen, &world.dt) << "integrate gets the world's dt by reference";
}

TEST_F(WorldStepTest, StepWithoutContactsLeavesTheContactPhasesOut) {
    world.step();
    EXPECT_FALSE(world.hasContacts);
    EXPECT_TRUE(only(log, {"addContactRows", "applyContactForces"}).empty());
    EXPECT_EQ(only(log, {"integrate"}).size(), 3u);
    // The probes touch on their boxes, but report nothing: no contact entries.
    EXPECT_EQ(a->collidedWith.size(), 1u);
}

TEST_F(WorldStepTest, ContactsAreNumberedInListOrderOnRecordsAndSides) {
    for (ProbeBody* p : {a, b, c}) {
        p->contactOnCollide = true;
        p->contactOnCollideMembers = true;
    }
    for (int round = 0; round < 2; ++round) {
        world.step();
        ASSERT_EQ(world.contactList.size(), 4u);  // three own contacts, one pair
        for (std::size_t i = 0; i < world.contactList.size(); ++i) {
            const Contact& contact = world.contactList[i];
            EXPECT_EQ(contact.index, static_cast<int>(i));
            EXPECT_EQ(contact.first->index, static_cast<int>(i));
            if (contact.second) {
                EXPECT_EQ(contact.second->index, static_cast<int>(i));
            }
            // The stored force reached both sides.
            EXPECT_EQ(contact.first->force, contact.force);
            if (contact.second) {
                EXPECT_EQ(contact.second->force, contact.force);
            }
        }
        // The previous step's sides were dropped: each body bears only this step's.
        EXPECT_EQ(a->contacts.size(), 2u);
        EXPECT_EQ(c->contacts.size(), 1u);
    }
}

TEST_F(WorldStepTest, ForceAddedInControlActsInTheNextStep) {
    c->controlForce = Vec2(2.0, 0.0);
    world.step();
    EXPECT_EQ(c->position, Vec2(5.0, 5.0)) << "control runs after this step's velocities";
    EXPECT_EQ(c->forceSeen, Vec2());
    c->controlForce = Vec2();
    world.step();
    EXPECT_EQ(c->forceSeen, Vec2(2.0, 0.0));
    EXPECT_TRUE(near(c->position.x, 5.0 + 2.0 * 0.02));
    world.step();
    EXPECT_TRUE(near(c->position.x, 5.0 + 2.0 * 0.02)) << "no momentum: the push lasted one step";
}

TEST_F(WorldStepTest, PressOnABodyGrabsItsLocalPointAndTheStepPullsIt) {
    c->angle = 0.5;
    world.leftButtonDown(5.3f, 5.1f);
    EXPECT_TRUE(world.leftPressed);
    ASSERT_EQ(world.draggedBody, c);
    const Vec2 offset(double(5.3f) - 5.0, double(5.1f) - 5.0);
    const Vec2 expectedGrab = offset.rotated(-0.5);
    EXPECT_TRUE(near(world.grabPoint.x, expectedGrab.x));
    EXPECT_TRUE(near(world.grabPoint.y, expectedGrab.y));

    // Cursor on the anchor: no force, no torque.
    world.step();
    EXPECT_TRUE(near(c->forceSeen.x, 0.0) && near(c->forceSeen.y, 0.0));
    EXPECT_TRUE(near(c->torqueSeen, 0.0));

    // Drag: the spring pulls the anchor towards the cursor with stiffness 5.
    const Vec2 r = world.grabPoint.rotated(c->angle);
    const Vec2 anchor = c->position + r;
    world.mouseMoved(6.0f, 5.0f);
    world.step();
    const Vec2 f((double(6.0f) - anchor.x) * 5.0, (double(5.0f) - anchor.y) * 5.0);
    EXPECT_TRUE(near(c->forceSeen.x, f.x) && near(c->forceSeen.y, f.y));
    EXPECT_TRUE(near(c->torqueSeen, cross(r, f)));
    EXPECT_TRUE(near(c->velocity.x, f.x) && near(c->velocity.y, f.y)) << "unit mass";

    world.leftButtonUp(6.0f, 5.0f);
    EXPECT_FALSE(world.leftPressed);
    EXPECT_EQ(world.draggedBody, nullptr);
    world.step();
    EXPECT_EQ(c->forceSeen, Vec2());
}

TEST_F(WorldStepTest, PickingRules) {
    // A miss holds nothing and no mouse force follows.
    world.leftButtonDown(3.0f, 3.0f);
    EXPECT_EQ(world.draggedBody, nullptr);
    world.step();
    for (ProbeBody* p : {a, b, c}) EXPECT_EQ(p->forceSeen, Vec2());

    // Where A and B overlap, the one added first is held.
    world.leftButtonDown(0.45f, 0.0f);
    EXPECT_EQ(world.draggedBody, a);

    // A second press that misses keeps the body held by the first.
    const Vec2 grab = world.grabPoint;
    world.leftButtonDown(3.0f, 3.0f);
    EXPECT_EQ(world.draggedBody, a);
    EXPECT_EQ(world.grabPoint, grab);

    // The right button moves nothing and releases nothing.
    world.rightButtonDown(5.0f, 5.0f);
    EXPECT_TRUE(world.rightPressed);
    world.rightButtonUp(5.0f, 5.0f);
    EXPECT_FALSE(world.rightPressed);
    EXPECT_EQ(world.draggedBody, a);
}

TEST(WorldMouseTest, PressOnACompoundMemberHoldsThatMemberAlone) {
    World world;
    auto* compound = new CompoundBody();
    auto* m0 = new ProbeBody("m0", Vec2(0.0, 0.0), Vec2(0.1, 0.1));
    auto* m1 = new ProbeBody("m1", Vec2(1.0, 0.0), Vec2(0.1, 0.1));
    compound->members = {m0, m1};
    world.addBody(compound);
    world.leftButtonDown(1.0f, 0.0f);
    EXPECT_EQ(world.draggedBody, m1);
    world.mouseMoved(2.0f, 0.0f);
    world.step();
    EXPECT_EQ(m0->forceSeen, Vec2());
    EXPECT_EQ(m1->forceSeen, Vec2(5.0, 0.0));
}

TEST(WorldDrawTest, CaptionThenTransparentFillThenBodiesInOrder) {
    Log log;  // outlives the world, whose bodies log their destruction
    World world;
    for (const char* name : {"first", "second", "third"})
        world.addBody(new ProbeBody(name, Vec2(), Vec2(0.5, 0.5), &log));
    for (int i = 0; i < 250; ++i) world.step();
    log.clear();

    RecordingPainter painter;
    world.draw(painter);
    ASSERT_GE(painter.calls.size(), 2u);
    EXPECT_EQ(painter.calls[0].name, "showTextInField");
    EXPECT_EQ(painter.calls[0].text, "Step: 250");
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{0.0}));
    EXPECT_EQ(painter.calls[1].name, "setFillColour");
    EXPECT_EQ(painter.calls[1].args, (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(painter.count("drawRectangle"), 3);
    EXPECT_EQ(log, (Log{"draw first", "draw second", "draw third"}));
}

TEST(WorldLifetimeTest, DestructionDeletesEveryBodyOnceInOrderOfAddition) {
    Log log;
    {
        World world;
        auto* compound = new CompoundBody();
        compound->name = "K";
        compound->members = {new ProbeBody("m0", Vec2(0.0, 0.0), Vec2(0.5, 0.5), &log),
                             new ProbeBody("m1", Vec2(0.5, 0.0), Vec2(0.5, 0.5), &log)};
        auto* a = new ProbeBody("A", Vec2(0.2, 0.0), Vec2(0.5, 0.5), &log);
        auto* b = new ProbeBody("B", Vec2(0.6, 0.0), Vec2(0.5, 0.5), &log);
        a->contactOnCollide = true;
        // The compound comes first, so that it is the caller of its pair tests and
        // contacts land on its members, never on the compound itself.
        world.addBody(compound);
        world.addBody(a);
        world.addBody(b);
        world.step();
        ASSERT_TRUE(world.hasContacts) << "the world dies with contacts left from its last step";
        log.clear();
    }
    EXPECT_EQ(only(log, {"destroy"}), (Log{"destroy m0", "destroy m1", "destroy A", "destroy B"}));
}

}  // namespace
