/*
 * Draws debug views into a RecordingPainter and compares the recorded calls with the world's own
 * contacts, extents, springs and held point. The contact, box and mouse tests share Fixture, which
 * builds and steps an arena once and can then be drawn repeatedly, each time with a fresh painter.
 * Expected values are read from the same world that was drawn, so it must not be stepped between
 * the two. The spring and sensor tests build their own worlds, as they need a known length or a
 * ball with sensors. The last test covers only the parsing of view names.
 */
#include "world/DebugDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bodies/Ball.h"
#include "draw/Colour.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/Creature.h"
#include "support/RecordingPainter.h"
#include "support/Scenes.h"

namespace {

using Call = RecordingPainter::Call;

// Two balls of radius 0.2 stacked on the floor of a 6 × 4 arena and pushed
// down, after one step: contacts ball–floor and ball–ball with forces that
// stop them. A creature and a held ball elsewhere give springs and a drag.
struct Fixture {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    // With radius 0.2 and its centre at y = 0.2, this ball just touches the floor at y = 0. The
    // upper one at y = 0.6 is 0.4 away, the sum of both radii, so the two touch as well.
    Ball* lower = new Ball(0.2, 1.0, 0.2, "lower", 0, 0.0, 1.0, blackColour, transparentColour);
    Ball* upper = new Ball(0.2, 1.0, 0.6, "upper", 0, 0.0, 1.0, blackColour, transparentColour);
    Ball* held = new Ball(0.1, 5.0, 3.0, "held", 0, 0.0, 1.0, blackColour, transparentColour);
    Creature* creature = new Creature(3.0, 2.0, 7);

    explicit Fixture(bool drag) {
        lower->force = Vec2(0.0, -1.0);  // velocity follows the force in this world
        upper->force = Vec2(0.0, -2.0);
        world->addBody(lower);
        world->addBody(upper);
        world->addBody(held);
        world->addBody(creature);
        if (drag) {
            // The press at x = 5.05 is within the held ball, which has radius 0.1 around x = 5.
            // The cursor then moves out to (5.5, 3.5), so the joining line has a length to show.
            world->leftButtonDown(5.05f, 3.0f);  // off centre, so the held point is not the centre
            world->mouseMoved(5.5f, 3.5f);
        }
        // The step comes last because it finds the contacts and works out their forces, with the
        // pushes and the drag already in place.
        world->step();
    }

    std::vector<Call> draw(const DebugViews& views) const {
        RecordingPainter painter;
        drawDebugViews(*world, painter, views);
        return painter.calls;
    }
};

// The bodies with a box to draw: all but the walls, whose boxes are half-planes.
std::vector<const Body*> boxedBodies(const World& world) {
    std::vector<const Body*> boxed;
    // All four bounds must be moderate. A half-plane has at least one huge bound, so a single
    // failing comparison is enough to drop a wall.
    for (const Body* body : world.bodies)
        if (std::fabs(body->extentMin.x) < 1e3 && std::fabs(body->extentMax.x) < 1e3 &&
            std::fabs(body->extentMin.y) < 1e3 && std::fabs(body->extentMax.y) < 1e3)
            boxed.push_back(body);
    return boxed;
}

int count(const std::vector<Call>& calls, const std::string& name) {
    int n = 0;
    for (const Call& c : calls) n += c.name == name;
    return n;
}

TEST(DebugDraw, EachViewAddsItsOwnPrimitivesAndNoneAddsNothing) {
    const Fixture fixture(true);
    const World& world = *fixture.world;
    const int contacts = static_cast<int>(world.contactList.size());
    ASSERT_GE(contacts, 2);
    int pushing = 0;
    // Counted apart from the contacts, since a contact without a positive force gets a point and a
    // normal but no arrow.
    for (const Contact& c : world.contactList) pushing += c.force > 0.0;
    ASSERT_GE(pushing, 2) << "the stacked balls push on their contacts";
    const int springs = static_cast<int>(fixture.creature->springs.size());
    const int boxes = static_cast<int>(boxedBodies(world).size());
    // Guards the filter in boxedBodies: if it dropped anything besides the four walls, the
    // expected number of rectangles would be wrong.
    ASSERT_EQ(boxes + 4, static_cast<int>(world.bodies.size())) << "four walls";

    struct Case {
        const char* name;
        DebugViews views;
        int circles, lines, rectangles, arrows;
    };
    // Each contact gives a circle for its point and a line for its normal. The mouse view gives
    // one circle at the held point and three lines, one to the cursor and two for the cross there.
    // The row "all" is the sum of the single views, which shows that no view suppresses another.
    const Case cases[] = {
        {"none", {}, 0, 0, 0, 0},
        {"contacts", {.contacts = true}, contacts, contacts, 0, 0},
        {"forces", {.forces = true}, 0, 0, 0, pushing},
        {"boxes", {.boxes = true}, 0, 0, boxes, 0},
        {"springs", {.springs = true}, 0, springs, 0, 0},
        {"mouse", {.mouse = true}, 1, 3, 0, 0},
        {"sensors, none here", {.sensors = true}, 0, 0, 0, 0},
        {"all", {true, true, true, true, true, true}, contacts + 1, contacts + springs + 3, boxes,
         pushing},
    };
    for (const Case& c : cases) {
        const std::vector<Call> calls = fixture.draw(c.views);
        EXPECT_EQ(count(calls, "drawCircle"), c.circles) << c.name;
        EXPECT_EQ(count(calls, "drawLine"), c.lines) << c.name;
        EXPECT_EQ(count(calls, "drawRectangle"), c.rectangles) << c.name;
        EXPECT_EQ(count(calls, "drawArrow"), c.arrows) << c.name;
        // The views are laid over a picture, so they must neither clear it nor write text.
        EXPECT_EQ(count(calls, "showText") + count(calls, "showTextInField") + count(calls, "clear"),
                  0)
            << c.name;
    }
    // Nothing held: the mouse view has nothing to show.
    const Fixture free(false);
    EXPECT_TRUE(free.draw({.mouse = true}).empty());
}

// Walks the contact list alongside two recordings of the same world, one of points and one of
// forces. The indices circle and arrow only move forward, so the marks must also come in the order
// of the contact list.
TEST(DebugDraw, MarksSitAtTheContactsAndPointAlongNormalAndForce) {
    const Fixture fixture(false);
    const World& world = *fixture.world;
    const std::vector<Call> points = fixture.draw({.contacts = true});
    const std::vector<Call> forces = fixture.draw({.forces = true});
    std::size_t circle = 0;
    std::size_t arrow = 0;
    for (const Contact& c : world.contactList) {
        const Vec2 p = c.first->body->position + c.first->arm;
        const Vec2 n = c.first->normal;
        while (points[circle].name != "drawCircle") ++circle;
        // The normal is expected in the call directly after its circle, with no colour change
        // between them.
        const Call& mark = points[circle];
        const Call& normal = points[circle + 1];
        EXPECT_NEAR(mark.args[0], p.x, 1e-6);
        EXPECT_NEAR(mark.args[1], p.y, 1e-6);
        EXPECT_NEAR(mark.args[2], debugDraw::pointRadius, 1e-6);
        ASSERT_EQ(normal.name, "drawLine");
        EXPECT_NEAR(normal.args[2] - normal.args[0], debugDraw::normalLength * n.x, 1e-6);
        EXPECT_NEAR(normal.args[3] - normal.args[1], debugDraw::normalLength * n.y, 1e-6);
        ++circle;
        // Skipped only after circle has moved on, and without touching arrow: this contact has a
        // circle to pass but no arrow in the other recording.
        if (!(c.force > 0.0)) continue;
        while (forces[arrow].name != "drawArrow") ++arrow;
        const Call& a = forces[arrow++];
        // An arrow grows in proportion to the force up to maxForceLength, so a very large force
        // does not draw across the whole picture.
        const double length = std::min(c.force * debugDraw::forceScale, debugDraw::maxForceLength);
        EXPECT_NEAR(a.args[0], p.x, 1e-6);
        EXPECT_NEAR(a.args[2] - a.args[0], length * n.x, 1e-6);
        EXPECT_NEAR(a.args[3] - a.args[1], length * n.y, 1e-6);
    }
    // The ball–floor contact pushes the lower ball up, the ball–ball contact
    // the upper ball up: both forces point up.
    int upward = 0;
    // A normal with y above 0.99 is within about 8 degrees of straight up, which leaves out
    // contacts that push sideways.
    for (const Contact& c : world.contactList)
        if (c.force > 0.0 && c.first->normal.y > 0.99) ++upward;
    EXPECT_GE(upward, 2);
}

// Relies on the rectangles being drawn in the order of world.bodies, as boxedBodies lists them.
TEST(DebugDraw, BoxesAreTheBroadPhaseExtents) {
    const Fixture fixture(false);
    const std::vector<Call> calls = fixture.draw({.boxes = true});
    std::size_t i = 0;
    for (const Body* body : boxedBodies(*fixture.world)) {
        while (calls[i].name != "drawRectangle") ++i;
        const Call& box = calls[i++];
        EXPECT_NEAR(box.args[0], body->extentMin.x, 1e-6);
        EXPECT_NEAR(box.args[1], body->extentMin.y, 1e-6);
        // The painter is given a low corner, a width and a height, so the size is added to the
        // corner to get back the high bound.
        EXPECT_NEAR(box.args[0] + box.args[2], body->extentMax.x, 1e-5);
        EXPECT_NEAR(box.args[1] + box.args[3], body->extentMax.y, 1e-5);
    }
}

// A single spring between two free balls, at several lengths against a rest
// length of 1: the colour runs from blue (compressed) through green (rest) to red.
TEST(DebugDraw, SpringColourShowsStretch) {
    struct Case {
        double length;
        int red, green, blue;
    };
    // The table implies a full scale of 0.25 on either side of the rest length. At 1.125 the
    // stretch is 0.125, half of that, so red and green each get 127.5, rounded to 128. Lengths of
    // 0.5 and 2.0 lie beyond the scale and are held at pure blue and pure red.
    const Case cases[] = {
        {0.5, 0, 0, 255},     // compressed beyond full scale
        {0.875, 0, 128, 128}, // half way to full compression
        {1.0, 0, 255, 0},     // at rest
        {1.125, 128, 128, 0}, // half way to full stretch
        {2.0, 255, 0, 0},     // stretched beyond full scale
    };
    for (const Case& c : cases) {
        World world;
        auto* pair = new CompoundBody;
        auto* a = new Ball(0.1, 1.0, 1.0, "a", 0, 0.0, 1.0, blackColour, transparentColour);
        auto* b = new Ball(0.1, 1.0 + c.length, 1.0, "b", 0, 0.0, 1.0, blackColour, transparentColour);
        pair->members = {a, b};
        // The rest length is 1.0, and the world is never stepped, so the spring is drawn at
        // exactly the length given by the case.
        pair->springs.emplace_back(*a, *b, 1.0, 10.0);
        world.addBody(pair);
        RecordingPainter painter;
        drawDebugViews(world, painter, {.springs = true});
        // One colour and one line, in that order: the colour has to be set before the line it
        // applies to.
        ASSERT_EQ(painter.calls.size(), 2u) << c.length;
        EXPECT_EQ(painter.calls[0].name, "setLineColour");
        EXPECT_EQ(painter.calls[0].args, (std::vector<double>{double(c.red), double(c.green),
                                                               double(c.blue), 0.0}))
            << c.length;
        // Exact comparison is possible because every end point here, such as 1.875 or 2.125, is a
        // binary fraction without rounding.
        EXPECT_EQ(painter.calls[1].args, (std::vector<double>{1.0, 1.0, 1.0 + c.length, 1.0}));
    }
}

// The grab point is kept in the body's own frame. It is turned by the body's angle and added to
// its position to find where the held point is now, after the step has moved the ball.
TEST(DebugDraw, MouseViewJoinsTheHeldPointToTheCursor) {
    const Fixture fixture(true);
    const World& world = *fixture.world;
    ASSERT_EQ(world.draggedBody, fixture.held);
    const std::vector<Call> calls = fixture.draw({.mouse = true});
    const Body& b = *fixture.held;
    const double c = std::cos(b.angle), s = std::sin(b.angle);
    const Vec2 anchor = b.position + Vec2(world.grabPoint.x * c - world.grabPoint.y * s,
                                          world.grabPoint.x * s + world.grabPoint.y * c);
    std::vector<Call> shapes;
    for (const Call& call : calls)
        if (call.name == "drawCircle" || call.name == "drawLine") shapes.push_back(call);
    // Colour calls are filtered out first. What remains is in a fixed order: the circle at the
    // held point, the line to the cursor, then the two strokes of the cross.
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_NEAR(shapes[0].args[0], anchor.x, 1e-6);
    EXPECT_NEAR(shapes[0].args[1], anchor.y, 1e-6);
    EXPECT_EQ(shapes[1].args, (std::vector<double>{shapes[0].args[0], shapes[0].args[1], 5.5, 3.5}));
    // The cross is centred on the cursor.
    EXPECT_NEAR((shapes[2].args[0] + shapes[2].args[2]) / 2, 5.5, 1e-6);
    EXPECT_NEAR((shapes[3].args[1] + shapes[3].args[3]) / 2, 3.5, 1e-6);
}

// A ball with four sensors pushed onto the floor: the contact point lies
// straight below its centre, on sensor 3's arc (from 3π/2 to 2π). That arc is
// drawn red-tinted just outside the rim, in the lower right quarter; the
// silent ones grey.
TEST(DebugDraw, SensorArcsSitOutsideTheRimColouredByTheirReadings) {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    Ball* ball = new Ball(0.2, 1.0, 0.2, "sensing", 4, 0.0, 10.0, blackColour, transparentColour);
    ball->force = Vec2(0.0, -2.0);
    world->addBody(ball);
    world->step();
    // Preconditions for the colours below: sensor 3 must have a reading and the others none, or
    // the test could not tell a tinted arc from a grey one.
    ASSERT_GT(ball->sensors[3], 0.0);
    ASSERT_EQ(ball->sensors[0] + ball->sensors[1] + ball->sensors[2], 0.0);

    RecordingPainter painter;
    drawDebugViews(*world, painter, {.sensors = true});
    const double r = 0.2 + debugDraw::sensorGap;
    // Starts at -1 because each arc sets its colour before its chords, so the first colour call
    // makes it arc 0. Ending at 3 then means that exactly four arcs were drawn, silent ones
    // included.
    int arc = -1;
    int chords[4] = {0, 0, 0, 0};
    for (const Call& c : painter.calls) {
        if (c.name == "setLineColour") {
            ++arc;
            const bool reads = arc == 3;
            EXPECT_EQ(c.args[0] > c.args[1], reads) << "arc " << arc;
            if (!reads) {
                EXPECT_EQ(c.args, (std::vector<double>{160, 160, 160, 0})) << "arc " << arc;
            }
        } else if (c.name == "drawLine") {
            ASSERT_GE(arc, 0);
            ++chords[arc];
            // Both ends of a chord must lie on the circle of radius r and within the arc's quarter
            // turn. The middle of a chord dips slightly inside the circle and is not checked.
            for (int end = 0; end < 2; ++end) {
                const double dx = c.args[2 * end] - ball->position.x;
                const double dy = c.args[2 * end + 1] - ball->position.y;
                EXPECT_NEAR(std::hypot(dx, dy), r, 1e-5);
                // Sensor k's arc runs from kπ/2 to (k + 1)π/2.
                double angle = std::atan2(dy, dx);
                // atan2 answers from -π to π, while the arcs run from 0 to 2π. The lowest point of
                // the circle comes back as -π/2 and is lifted to 3π/2, the start of arc 3. The
                // slack of 1e-5 keeps a start point that falls short by rounding from being lifted
                // a whole turn.
                if (angle < arc * M_PI / 2 - 1e-5) angle += 2 * M_PI;
                EXPECT_GE(angle, arc * M_PI / 2 - 1e-5) << "arc " << arc;
                EXPECT_LE(angle, (arc + 1) * M_PI / 2 + 1e-5) << "arc " << arc;
            }
        }
    }
    EXPECT_EQ(arc, 3);
    // Four sensors share the turn equally, so each arc gets a quarter of its chords, whether or
    // not the sensor reads anything.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(chords[k], debugDraw::sensorChordsPerTurn / 4) << "arc " << k;
}

TEST(DebugDraw, ParsesListsOfViewNames) {
    struct Case {
        const char* list;
        bool good;
        DebugViews views;
    };
    // A repeated name is accepted and changes nothing. An empty name, whether from an empty list
    // or a comma at either end, is an error, as are a capital letter and a space used as
    // separator.
    const Case cases[] = {
        {"contacts", true, {.contacts = true}},
        {"forces,boxes", true, {.forces = true, .boxes = true}},
        {"springs,mouse,springs", true, {.springs = true, .mouse = true}},
        {"sensors,contacts", true, {.contacts = true, .sensors = true}},
        {"all", true, {true, true, true, true, true, true}},
        {"", false, {}},
        {"contacts,", false, {}},
        {"Contacts", false, {}},
        {"contacts boxes", false, {}},
        {",boxes", false, {}},
    };
    for (const Case& c : cases) {
        // Starts with boxes on to test both outcomes. A good list must replace the old choice, so
        // "contacts" leaves boxes off, and a bad one must leave it untouched, even where a valid
        // name such as in "contacts," came before the error.
        DebugViews views{.boxes = true};
        const std::string problem = DebugViews::parse(c.list, views);
        // parse returns a description of the problem, and an empty string means success.
        EXPECT_EQ(problem.empty(), c.good) << c.list << ": " << problem;
        if (c.good) EXPECT_EQ(views, c.views) << c.list;
        else EXPECT_EQ(views, DebugViews{.boxes = true}) << c.list << " changed the views";
    }
}

}  // namespace
