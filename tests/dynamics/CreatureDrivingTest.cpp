#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "dynamics/NeuralController.h"
#include "dynamics/OscillatorController.h"
#include "support/Scenes.h"
#include "world/World.h"

// Creatures driven by the controllers other than the random one, stepped by a
// world: what the controller is given, when it steps and what its outputs do.

namespace {

// Counts its steps and keeps the inputs it was given at each; outputs stay 0.
class CountingController : public Controller {
public:
    explicit CountingController(unsigned int inputCount) : Controller(inputCount, Creature::controlOutputs) {}
    void step() override { seen.push_back(inputs); }
    std::vector<std::vector<float>> seen;
};

Vec2 centreOf(const Creature& creature) {
    Vec2 c;
    for (const Body* m : creature.members) c += m->position;
    return c * (1.0 / 11.0);
}

// A world without walls holding one creature, which the world owns.
struct OneCreature {
    World world;
    Creature* creature;
    explicit OneCreature(const CreatureSensors& sensors = {}) {
        creature = new Creature(3.0, 3.0, 1, sensors);
        world.addBody(creature);
    }
};

TEST(CreatureDrivingTest, TheControllerStepsOncePerWorldStepOnInputsOfThatStep) {
    OneCreature scene(CreatureSensors{2, 0.0, 0.5});
    scene.creature->clockFrequency = 0.5;
    auto counting = std::make_unique<CountingController>(scene.creature->inputCount());
    CountingController& controller = *counting;
    scene.creature->setController(std::move(counting));
    for (int k = 1; k <= 7; ++k) {
        scene.world.step();
        ASSERT_EQ(controller.seen.size(), std::size_t(k));
        const std::vector<float>& in = controller.seen.back();
        // The clock reads the world's time: the k-th control is at k steps.
        const double phase = 2.0 * pi * 0.5 * scene.world.time;
        EXPECT_NEAR(in[70], std::sin(phase), 1e-6) << "step " << k;
        EXPECT_NEAR(in[71], std::cos(phase), 1e-6) << "step " << k;
        // A ring left alone stays as built: facing +x, still, unstretched, untouched.
        EXPECT_NEAR(in[22], 1.0f, 1e-7);
        for (std::size_t i = 0; i < 70; ++i) {
            if (i != 22) {
                EXPECT_NEAR(in[i], 0.0f, 1e-6) << "input " << i << ", step " << k;
            }
        }
    }
}

TEST(CreatureDrivingTest, FullThrustMovesTheRingAlongItsHeadingAndNoOutputsLeaveItAtRest) {
    struct Case {
        const char* what;
        std::vector<float> outputs;
        double speed;  // world units per second once the first forces act
    };
    // Thrust adds 0.5·out[1] to each ball's force, and a ball's velocity is
    // force / mass with mass = 0.1² · 20 · π.
    const double ballMass = 0.01 * defaultDensity * pi;
    const Case cases[] = {{"full thrust", {0, 1, 0, 0, 0}, 0.5 / ballMass},
                          {"half thrust", {0, 0.5f, 0, 0, 0}, 0.25 / ballMass},
                          {"nothing", {0, 0, 0, 0, 0}, 0.0},
                          {"equal rolls", {0, 0, 0.7f, 0.7f, 0}, 0.0}};
    const int steps = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCreature scene;
        auto external = std::make_unique<ExternalController>(scene.creature->inputCount(), 5);
        external->setOutputs(c.outputs.data(), c.outputs.size());
        ExternalController& controller = *external;
        scene.creature->setController(std::move(external));
        std::vector<Vec2> start;
        for (const Body* m : scene.creature->members) start.push_back(m->position);
        for (int i = 0; i < steps; ++i) scene.world.step();

        // The first step's forces are added at its end and act from the second step on.
        const Vec2 shift(c.speed * (steps - 1) * scene.world.dt, 0.0);
        for (std::size_t b = 0; b < 11; ++b) {
            const Vec2 p = scene.creature->members[b]->position;
            EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
            EXPECT_NEAR(p.x, start[b].x + shift.x, 1e-9) << "ball " << b;
            EXPECT_NEAR(p.y, start[b].y, 1e-9) << "ball " << b;
        }
        EXPECT_EQ(controller.outputs, c.outputs) << "kept across the steps";
    }
}

TEST(CreatureDrivingTest, AnOscillatorSetsTheMouthFromItsOutputsBeforeItSteps) {
    OneCreature scene;
    const std::vector<OscillatorOutput> gait{{0.5, 0.5, 1.0, 0.0}, {0.2, 0.2, 0.5, 1.0}, {0.5, 0.5, 2.0, 0.0},
                                             {0.5, 0.5, 2.0, pi}, {0.0, 0.0, 0.0, 0.0}};
    scene.creature->setController(std::make_unique<OscillatorController>(50, gait, scene.world.dt));
    OscillatorController twin(50, gait, scene.world.dt);
    const Controller& active = scene.creature->activeController();
    for (int k = 1; k <= 60; ++k) {
        const float mouth = active.outputs[0];
        scene.world.step();
        EXPECT_EQ(scene.creature->mouth->restLength, (2 * mouth + 1) * scene.creature->mouthRestLength) << k;
        twin.step();
        ASSERT_EQ(active.outputs, twin.outputs) << "step " << k;
    }
    // The gait moved the ring; nothing became NaN.
    const Vec2 c = centreOf(*scene.creature);
    EXPECT_FALSE(std::isnan(c.x) || std::isnan(c.y));
    EXPECT_GT((c - Vec2(3.0, 3.0)).length(), 0.01);
}

TEST(CreatureDrivingTest, ANetworkAnswersTheInputsTheCreatureFilledInThatStep) {
    for (const bool sensing : {false, true}) {
        SCOPED_TRACE(sensing ? "with sensors" : "without sensors");
        OneCreature scene(CreatureSensors{sensing ? 3 : 0, 0.0, 0.5});
        scene.creature->clockFrequency = 1.0;
        const unsigned int n = scene.creature->inputCount();
        scene.creature->setController(makeSeededNetwork(n, 5, 16, 77, 1.0f));
        std::unique_ptr<NeuralController> twin = makeSeededNetwork(n, 5, 16, 77, 1.0f);
        const Controller& active = scene.creature->activeController();
        ASSERT_EQ(active.outputs, twin->outputs);
        for (int k = 1; k <= 100; ++k) {
            scene.world.step();
            twin->inputs = active.inputs;
            twin->step();
            ASSERT_EQ(active.outputs, twin->outputs) << "step " << k;
            for (float v : active.inputs) ASSERT_FALSE(std::isnan(v)) << "step " << k;
        }
        EXPECT_GT((centreOf(*scene.creature) - Vec2(3.0, 3.0)).length(), 0.01);
    }
}

// The demo arena with two sensing creatures, one driven by a recurrent
// network and one by the oscillator gait, and three loose balls.
std::unique_ptr<World> sensingWorld() {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    const CreatureSensors sensors{4, 0.3, 0.5};
    auto* networked = new Creature(1.0, 1.0, 9, sensors);
    auto* oscillating = new Creature(2.0, 2.0, 9, sensors);
    world->addBody(networked);
    world->addBody(oscillating);
    driveCreaturesByOscillators(*world);
    networked->clockFrequency = 0.5;
    networked->setController(makeSeededNetwork(networked->inputCount(), 5, 24, 4242, 0.5f, true));
    for (const double x : {0.5, 3.5, 5.0})
        world->addBody(new Ball(0.2, x, 3.0, "ball", 2, 0.0, 0.5, blackColour, transparentColour));
    return world;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CreatureDrivingTest, SensingCreaturesWithNetworksAndOscillatorsAreDeterministic) {
    std::unique_ptr<World> a = sensingWorld();
    std::unique_ptr<World> b = sensingWorld();
    ASSERT_EQ(a->leafBodies.size(), b->leafBodies.size());
    bool touched = false;
    for (int k = 1; k <= 1500; ++k) {
        a->step();
        b->step();
        for (std::size_t i = 0; i < a->leafBodies.size(); ++i) {
            const Body& p = *a->leafBodies[i];
            const Body& q = *b->leafBodies[i];
            ASSERT_TRUE(sameBits(p.position.x, q.position.x) && sameBits(p.position.y, q.position.y) &&
                        sameBits(p.angle, q.angle) && sameBits(p.velocity.x, q.velocity.x) &&
                        sameBits(p.velocity.y, q.velocity.y))
                << "body " << i << " at step " << k;
            ASSERT_EQ(p.sensors, q.sensors) << "body " << i << " at step " << k;
            if (i < 4) continue;  // the walls, which stand on the arena's edges
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y)) << "step " << k;
            ASSERT_GT(p.position.x, 0.0);
            ASSERT_LT(p.position.x, 6.0);
            ASSERT_GT(p.position.y, 0.0);
            ASSERT_LT(p.position.y, 4.0);
            for (double r : p.sensors) touched |= r > 0.0;
        }
        for (std::size_t c = 4; c < 6; ++c) {
            const auto& ca = static_cast<const Creature&>(*a->bodies[c]);
            const auto& cb = static_cast<const Creature&>(*b->bodies[c]);
            ASSERT_EQ(ca.activeController().outputs, cb.activeController().outputs) << "step " << k;
        }
    }
    EXPECT_TRUE(touched) << "the creatures never touched anything: the sensors went untried";
}

}  // namespace
