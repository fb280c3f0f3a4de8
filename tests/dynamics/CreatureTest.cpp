#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bodies/Ball.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "support/RecordingPainter.h"

namespace {

// b is the expected value: the slack is abs plus a part that grows with the size of b. A NaN on
// either side makes the comparison false, so the check fails.
bool near(double a, double b, double abs = 1e-12) { return std::fabs(a - b) <= abs + 1e-12 * std::fabs(b); }

// Finds a body by address. The -1 for a body outside the ring is what the ASSERT_GE checks on the
// spring ends catch.
int memberIndex(const Creature& creature, const Body* body) {
    for (std::size_t i = 0; i < creature.members.size(); ++i)
        if (creature.members[i] == body) return static_cast<int>(i);
    return -1;
}

// Applies the creature's control with the given outputs and returns the force
// each ball received; the accumulators are emptied first.
std::vector<Vec2> controlForces(Creature& creature, std::vector<float> outputs) {
    for (Body* m : creature.members) m->force = Vec2();
    // The outputs must be loaded before control, which reads them and then steps the controller;
    // afterwards they no longer hold what was applied.
    creature.controller.outputs = std::move(outputs);
    creature.control();
    std::vector<Vec2> forces;
    for (Body* m : creature.members) forces.push_back(m->force);
    return forces;
}

TEST(CreatureTest, RingOfElevenBallsAndFortyFourSpringsAtRest) {
    Creature creature(1.0, 2.0, 1);
    EXPECT_EQ(creature.name, "Tok");
    ASSERT_EQ(creature.members.size(), 11u);
    ASSERT_EQ(creature.springs.size(), 44u);
    EXPECT_EQ(creature.controller.outputs.size(), 5u);
    EXPECT_EQ(creature.controller.inputs.size(), 0u);

    for (std::size_t i = 0; i < 11; ++i) {
        auto* ball = dynamic_cast<Ball*>(creature.members[i]);
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->radius, 0.1);
        // The half step of pi/11 puts ball 0 at pi/11 and ball 10 at 21 pi/11, which is -pi/11, so
        // the gap between them is centred on +x.
        const double a = static_cast<double>(i) * 2.0 * std::numbers::pi / 11.0 + std::numbers::pi / 11.0;
        EXPECT_TRUE(near(ball->position.x, 1.0 + 0.4 * std::cos(a)));
        EXPECT_TRUE(near(ball->position.y, 2.0 + 0.4 * std::sin(a)));
    }

    // Every pair of balls up to four places apart is joined exactly once, at its
    // chord length, so no spring pushes or pulls.
    std::set<std::pair<int, int>> pairs;
    for (const Spring& s : creature.springs) {
        const int a = memberIndex(creature, s.bodyA);
        const int b = memberIndex(creature, s.bodyB);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Distance around the ring the shorter way: for a = 10 and b = 0 the two terms are 10 and
        // 1, giving 1.
        const int apart = std::min((a - b + 11) % 11, (b - a + 11) % 11);
        EXPECT_GE(apart, 1);
        EXPECT_LE(apart, 4);
        // Sorting the pair makes (a, b) and (b, a) collide. There are 11 * 4 = 44 possible pairs
        // and 44 springs, so no duplicate means no pair is missing.
        EXPECT_TRUE(pairs.insert({std::min(a, b), std::max(a, b)}).second);
        const double chord = 2.0 * 0.4 * std::sin(apart * std::numbers::pi / 11.0);
        EXPECT_TRUE(near(s.restLength, chord, 1e-15));
        EXPECT_TRUE(near((s.bodyA->position - s.bodyB->position).length(), s.restLength, 1e-14));
        // The mouth is told apart by address, so it has to point at the element inside springs and
        // not at a copy.
        EXPECT_EQ(s.stiffness, &s == creature.mouth ? 12.0 : 3.0);
    }

    ASSERT_EQ(creature.mouth, &creature.springs[0]);
    EXPECT_EQ(creature.mouth->bodyA, creature.members[10]);
    EXPECT_EQ(creature.mouth->bodyB, creature.members[0]);
    EXPECT_TRUE(near(creature.mouthRestLength, 0.22538604547314375, 1e-15));
    // Neighbours start clear of each other, beyond the contact tolerance.
    EXPECT_GT(creature.mouthRestLength - 0.2, 0.002);
}

TEST(CreatureTest, DrawsSpringsInLightGrayAndBallsInSlateGray) {
    Creature creature(3.0, 2.0, 1);
    RecordingPainter painter;
    creature.draw(painter);
    ASSERT_FALSE(painter.calls.empty());
    EXPECT_EQ(painter.calls[0].name, "setLineColour");
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{211, 211, 211, 0}));
    EXPECT_EQ(painter.count("drawLine"), 44);
    for (std::size_t i = 1; i <= 44; ++i) EXPECT_EQ(painter.calls[i].name, "drawLine");
    EXPECT_EQ(painter.count("drawCircle"), 11);

    // Every ball is drawn with slate gray outline and fill.
    const std::vector<double> slateGray{112, 128, 144, 0};
    // Colours stay in force between calls, so the last ones set are remembered and compared at
    // each circle, whether or not the drawing sets them anew per ball.
    std::vector<double> line, fill;
    int circles = 0;
    for (std::size_t i = 45; i < painter.calls.size(); ++i) {
        const auto& c = painter.calls[i];
        if (c.name == "setLineColour") line = c.args;
        if (c.name == "setFillColour") fill = c.args;
        if (c.name == "drawCircle") {
            EXPECT_EQ(line, slateGray);
            EXPECT_EQ(fill, slateGray);
            EXPECT_FLOAT_EQ(static_cast<float>(c.args[2]), 0.1f);
            ++circles;
        }
    }
    EXPECT_EQ(circles, 11);
}

TEST(CreatureTest, ControlWithAllOutputsZeroAddsNoForce) {
    Creature creature(1.0, 1.0, 1);
    for (const Vec2& f : controlForces(creature, {0, 0, 0, 0, 0})) EXPECT_EQ(f, Vec2());
    EXPECT_EQ(creature.mouth->restLength, creature.mouthRestLength);
}

TEST(CreatureTest, EqualRollOutputsCancel) {
    Creature creature(1.0, 1.0, 1);
    // Equal values differ by exactly zero, hence no tolerance. Outputs 0 and 4 are non-zero to
    // show that they add no force either: opening the mouth changes a rest length, and control
    // itself does not apply the spring.
    for (float v : {0.0f, 0.3f, 0.7f, 1.0f})
        for (const Vec2& f : controlForces(creature, {0.5f, 0.0f, v, v, 0.9f})) EXPECT_EQ(f, Vec2());
}

TEST(CreatureTest, ThrustPushesEveryBallThroughTheMouth) {
    Creature creature(1.0, 1.0, 1);
    // The mouth of a new ring faces +x.
    for (const Vec2& f : controlForces(creature, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f})) {
        EXPECT_TRUE(near(f.x, 0.5, 1e-12));
        EXPECT_TRUE(near(f.y, 0.0, 1e-12));
    }
    // Turned a quarter turn, the heading turns with it.
    for (Body* m : creature.members) m->position = (m->position - Vec2(1.0, 1.0)).rotated(std::numbers::pi / 2);
    // The rotation leaves the ring around the origin instead of (1, 1), which is harmless because
    // the heading depends on relative positions. Half output gives 0.5 * 0.5 = 0.25, now along +y.
    for (const Vec2& f : controlForces(creature, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f})) {
        EXPECT_TRUE(near(f.x, 0.0, 1e-12));
        EXPECT_TRUE(near(f.y, 0.25, 1e-12));
    }
}

TEST(CreatureTest, RollPushesAlongTheCounterClockwiseTangent) {
    Creature creature(1.0, 1.0, 1);
    const auto forces = controlForces(creature, {0.0f, 0.0f, 1.0f, 0.2f, 0.0f});
    for (std::size_t k = 0; k < 11; ++k) {
        const Vec2 radial = creature.members[k]->position - Vec2(1.0, 1.0);
        // No radial part is allowed, and the positive cross product below fixes the sense as
        // counter-clockwise.
        EXPECT_TRUE(near(dot(forces[k], radial), 0.0, 1e-12)) << k;
        // The strength is 0.5 * (output 2 - output 3), about 0.4. The subtraction is done in float
        // because a double 0.8 would be off by about 1e-8, far beyond the tolerance.
        EXPECT_TRUE(near(forces[k].length(), 0.5 * double(1.0f - 0.2f), 1e-12)) << k;
        EXPECT_GT(cross(radial, forces[k]), 0.0) << k;
    }
    const auto reverse = controlForces(creature, {0.0f, 0.0f, 0.2f, 1.0f, 0.0f});
    for (std::size_t k = 0; k < 11; ++k) EXPECT_LT(cross(creature.members[k]->position - Vec2(1.0, 1.0), reverse[k]), 0.0);
}

TEST(CreatureTest, MouthOpensToThreeTimesItsClosedLength) {
    Creature creature(1.0, 1.0, 1);
    controlForces(creature, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    // The rest length is (2 * output + 1) times the closed length, so 1 gives a factor of 3 and
    // 0.25 gives 1.5.
    EXPECT_TRUE(near(creature.mouth->restLength, 3.0 * creature.mouthRestLength));
    controlForces(creature, {0.25f, 0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(near(creature.mouth->restLength, 1.5 * creature.mouthRestLength));
}

TEST(CreatureTest, ControlStepsTheControllerAfterReadingIt) {
    Creature creature(1.0, 1.0, 1);
    const std::vector<float> before{0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    controlForces(creature, before);
    EXPECT_NE(creature.controller.outputs, before);
    // The factor of 2 comes from the loaded 0.5; if the controller stepped first, a changed output
    // would show up here.
    EXPECT_EQ(creature.mouth->restLength, (2 * 0.5f + 1) * creature.mouthRestLength);
}

TEST(CreatureTest, CoincidentMouthBallsGiveNoHeadingAndNoNaN) {
    Creature creature(1.0, 1.0, 1);
    // These two balls are the ends of the mouth, so the vector between them has no direction. Full
    // thrust and a net roll of 1 are both requested, and both must vanish.
    creature.members[10]->position = creature.members[0]->position;
    for (const Vec2& f : controlForces(creature, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f})) {
        EXPECT_FALSE(std::isnan(f.x) || std::isnan(f.y));
        EXPECT_EQ(f, Vec2());
    }
}

TEST(CreatureTest, SameSeedSameStartingOutputs) {
    Creature a(1.0, 1.0, 555);
    Creature b(2.0, 2.0, 555);
    Creature c(2.0, 2.0, 556);
    EXPECT_EQ(a.controller.outputs, b.controller.outputs);
    EXPECT_NE(a.controller.outputs, c.controller.outputs);
}

TEST(CreatureTest, HitTestHoldsTheBallNotTheCreature) {
    Creature creature(1.0, 1.0, 1);
    Body* hit = nullptr;
    Vec2 local;
    const Vec2 centre3 = creature.members[3]->position;
    ASSERT_TRUE(creature.hitTest(centre3 + Vec2(0.05, 0.0), local, hit));
    EXPECT_EQ(hit, creature.members[3]);
    hit = nullptr;
    // The middle is 0.4 from the ball centres and their radius is 0.1, which leaves 0.3 clear.
    // Resetting hit beforehand shows that a miss leaves it alone.
    EXPECT_FALSE(creature.hitTest(Vec2(1.0, 1.0), local, hit)) << "the ring's middle is empty";
    EXPECT_EQ(hit, nullptr);
}

TEST(CreatureTest, InputCountIsElevenReadingsPerSensorPlusFifty) {
    for (const auto& [sensors, count] : {std::pair{0, 50u}, std::pair{1, 61u}, std::pair{2, 72u}, std::pair{8, 138u}}) {
        Creature creature(1.0, 1.0, 1, CreatureSensors{sensors, 0.0, 0.5});
        EXPECT_EQ(creature.inputCount(), count) << sensors << " sensors";
    }
}

// A ring of two sensors per ball, turned by 0.6 rad about its centre, every
// ball moving with the same velocity plus a spin (which the mean cancels),
// ball 5 moved 0.01 away from ball 4, two readings set by hand.
TEST(CreatureTest, SenseWritesEachBlockInItsOrder) {
    const Vec2 centre(1.0, 1.0);
    const double turn = 0.6;
    const Vec2 v(0.3, -0.2);
    Creature creature(centre.x, centre.y, 1, CreatureSensors{2, 0.0, 0.5});
    creature.clockFrequency = 0.25;
    for (Body* m : creature.members) {
        m->position = centre + (m->position - centre).rotated(turn);
        m->velocity = v + (m->position - centre).rotated(std::numbers::pi / 2) * 0.7;
    }
    creature.members[3]->sensors[1] = 0.75;
    creature.members[10]->sensors[0] = 0.25;
    Body& ball4 = *creature.members[4];
    Body& ball5 = *creature.members[5];
    const Vec2 apart = ball5.position - ball4.position;
    const double chord = apart.length();
    ball5.position += apart * (0.01 / chord);

    std::vector<float> in(creature.inputCount(), -9.0f);
    creature.sense(in.data(), 1.0);

    // Touch: ball b's sensor k at 2b + k.
    for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(in[i], i == 7 ? 0.75f : i == 20 ? 0.25f : 0.0f) << i;
    // Heading, then the centre's velocity along it and to its left. The new
    // ring faces +x, so it faces the turn now.
    const Vec2 h(std::cos(turn), std::sin(turn));
    EXPECT_NEAR(in[22], h.x, 1e-6);
    EXPECT_NEAR(in[23], h.y, 1e-6);
    // Ball 5's move shifts the mean velocity by nothing: velocities were set before.
    EXPECT_NEAR(in[24], dot(v, h), 1e-6);
    EXPECT_NEAR(in[25], h.x * v.y - h.y * v.x, 1e-6);
    // Stretches, spring s at 26 + s. Spring 4i + k - 1 joins ball i - k to ball
    // i; ball 5 is in springs 20-23 (i = 5) and 24, 29, 34, 39 (i - k = 5).
    const std::set<int> moved{20, 21, 22, 23, 24, 29, 34, 39};
    EXPECT_NEAR(in[26 + 20], 0.01 / chord, 1e-6) << "moved straight away from ball 4";
    for (int s = 0; s < 44; ++s) {
        if (moved.count(s))
            EXPECT_GT(std::fabs(in[std::size_t(26 + s)]), 1e-4) << "spring " << s;
        else
            EXPECT_NEAR(in[std::size_t(26 + s)], 0.0f, 1e-6) << "spring " << s;
    }
    // The clock at t = 1 s and 0.25 Hz is a quarter turn in.
    EXPECT_NEAR(in[70], 1.0f, 1e-7);
    EXPECT_NEAR(in[71], 0.0f, 1e-7);
    ASSERT_EQ(in.size(), 72u);
}

// The stretches are worked out two springs at a time; each must be the bits
// of the plain formula, float(√(dx² + dy²) / rest − 1), and 0 for a rest
// length of 0, in both lanes and for an odd last spring.
TEST(CreatureTest, SenseStretchesAreThePlainFormulasBits) {
    Creature creature(1.0, 1.0, 1);
    unsigned int seed = 3;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 16) % 2001) / 1000.0 - 1.0;
    };
    for (Body* m : creature.members) m->position += Vec2(0.03 * next(), 0.03 * next());
    creature.springs[6].restLength = 0.0;  // the first of a pair
    creature.springs[9].restLength = 0.0;  // the second of a pair
    auto plain = [](const Spring& spring) {
        const Vec2 d = spring.bodyA->position - spring.bodyB->position;
        if (spring.restLength == 0.0) return 0.0f;
        return static_cast<float>(std::sqrt(d.x * d.x + d.y * d.y) / spring.restLength - 1.0);
    };
    for (std::size_t springs : {std::size_t(44), std::size_t(43)}) {
        creature.springs.resize(springs, creature.springs.front());
        std::vector<float> in(creature.inputCount(), -9.0f);
        creature.sense(in.data(), 0.0);
        for (std::size_t s = 0; s < springs; ++s) {
            const float expected = plain(creature.springs[s]);
            EXPECT_EQ(std::memcmp(&in[4 + s], &expected, sizeof expected), 0)
                << "spring " << s << " of " << springs << ": " << in[4 + s] << " for " << expected;
        }
        EXPECT_EQ(in[4 + springs], 0.0f) << "the clock follows the last stretch";
        EXPECT_EQ(in[5 + springs], 1.0f);
    }
}

TEST(CreatureTest, SenseClockAtKnownTimesAndFrequencies) {
    struct Case {
        double frequency, time, sin, cos;
    };
    const double half = std::sqrt(0.5);
    const Case cases[] = {{0.0, 3.0, 0.0, 1.0}, {0.25, 0.5, half, half}, {1.0, 0.5, 0.0, -1.0},
                          {2.0, 0.375, -1.0, 0.0}, {0.5, -0.5, -1.0, 0.0}};
    Creature creature(1.0, 1.0, 1);
    for (const Case& c : cases) {
        creature.clockFrequency = c.frequency;
        std::vector<float> in(creature.inputCount());
        creature.sense(in.data(), c.time);
        EXPECT_NEAR(in[48], c.sin, 1e-7) << c.frequency << " Hz at " << c.time << " s";
        EXPECT_NEAR(in[49], c.cos, 1e-7) << c.frequency << " Hz at " << c.time << " s";
    }
}

TEST(CreatureTest, SetControllerRefusesTheWrongWidthsAndKeepsTheOldOne) {
    Creature creature(1.0, 1.0, 1, CreatureSensors{2, 0.0, 0.5});
    auto first = std::make_unique<ExternalController>(72, 5);
    const Controller* kept = first.get();
    creature.setController(std::move(first));
    ASSERT_EQ(&creature.activeController(), kept);

    struct Case {
        const char* what;
        std::unique_ptr<Controller> next;
    };
    Case cases[] = {
        {"no controller", nullptr},
        {"inputs of a creature without sensors", std::make_unique<ExternalController>(50, 5)},
        {"one input too many", std::make_unique<ExternalController>(73, 5)},
        {"four outputs", std::make_unique<ExternalController>(72, 4)},
        {"six outputs", std::make_unique<ExternalController>(72, 6)},
    };
    for (Case& c : cases) {
        EXPECT_THROW(creature.setController(std::move(c.next)), std::invalid_argument) << c.what;
        EXPECT_EQ(&creature.activeController(), kept) << c.what;
    }
    // The random controller stays in place when the first change is refused.
    Creature fresh(1.0, 1.0, 1);
    EXPECT_THROW(fresh.setController(std::make_unique<ExternalController>(72, 5)), std::invalid_argument);
    EXPECT_EQ(&fresh.activeController(), &fresh.controller);
}

}  // namespace
