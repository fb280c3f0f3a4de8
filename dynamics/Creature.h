#pragma once

#include <memory>

#include "bodies/Constants.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/RandomController.h"

// Touch sensors on every ball of a creature's ring, alike on each: how many,
// where the arc of sensor 0 begins in the ball's own frame (radians), and the
// contact force that reads as 1.0. The default is none.
struct CreatureSensors {
    int count = 0;
    double phase = 0.0;
    double fullScale = 0.5;
};

// A ring of 11 balls held by 44 springs, driven by a controller that opens and
// closes its mouth spring, pushes the ring along its heading and rolls it. The
// random controller drives it unless another one is set.
//
// What a controller other than the random one is given as its inputs, filled
// in at the start of every control (inputCount() values, in this order):
//   1. every ball's touch readings, ball 0 to 10 in ring order, sensor 0 first
//      (sensors.count per ball; none without sensors);
//   2. the heading h, from the ring's centre through the mouth: cos, sin;
//   3. the velocity of the ring's centre (the mean of the balls') in the
//      creature's own frame: along h, then to its left;
//   4. the stretch of each of the 44 springs, in the order of springs:
//      length / restLength − 1 (0 for a spring of rest length 0);
//   5. the clock: sin and cos of 2π·clockFrequency·t, t = k·controlInterval at
//      the k-th control (the world's time for its usual step).
class Creature : public CompoundBody {
public:
    static constexpr unsigned int controlOutputs = 5;  // mouth, thrust, roll ccw, roll cw, unused
    // The most touch sensors a ball of the ring may carry: keeps the input
    // vector's length, 11·count + 50, far from overflowing.
    static constexpr int maxSensorsPerBall = 1024;

    Spring* mouth;           // the first spring (last ball to first); points into springs
    double mouthRestLength;  // rest length of the closed mouth
    RandomController controller;  // 0 inputs, 5 outputs; drives the creature unless customController is set
    int ballCount;
    double ringRadius;
    double angleOffset;
    double angleStep;
    // Owned; null: the random controller drives. Set through setController.
    std::unique_ptr<Controller> customController;
    CreatureSensors sensorSettings;  // what every ball of the ring was given
    double clockFrequency = 0.0;     // hertz, of the clock inputs
    double controlInterval = 0.02;   // seconds between two controls: the world's step

    // A ring centred at (cx, cy). controllerSeed 0 seeds the process-wide
    // generator from the clock; any other value makes the controller reproducible.
    Creature(double cx, double cy, unsigned int controllerSeed = 0);
    // The same ring with touch sensors on every ball. Throws
    // std::invalid_argument unless 0 <= sensors.count <= maxSensorsPerBall and
    // sensors.fullScale > 0.
    Creature(double cx, double cy, unsigned int controllerSeed, const CreatureSensors& sensors);
    // The same ring whose random controller draws from generator (not owned;
    // it must outlive the creature) instead of the process-wide one: a
    // world's creatures share the world's generator (World::random).
    Creature(double cx, double cy, unsigned int controllerSeed, const CreatureSensors& sensors,
             RandomGenerator& generator);

    // The length of the input vector (see above): 11·sensors + 50.
    unsigned int inputCount() const;
    // Hands the creature to next from the coming control on, telling it that
    // the touch readings (11 · sensors.count inputs) are the ones often 0.
    // Throws std::invalid_argument, keeping the current controller, unless
    // next has inputCount() inputs and controlOutputs outputs.
    void setController(std::unique_ptr<Controller> next);
    // The controller that drives the creature: customController when set,
    // else controller.
    Controller& activeController() {
        if (customController) return *customController;
        return controller;
    }
    const Controller& activeController() const {
        if (customController) return *customController;
        return controller;
    }
    // Writes the input vector as the creature stands now into inputs, which
    // holds inputCount() values; clockTime is t in seconds.
    void sense(float* inputs, double clockTime) const;
    // The unit heading, from the ring's centre through the mouth (the mouth
    // chord turned a quarter clockwise); (0, 0) when the mouth balls coincide.
    Vec2 heading() const;

    // Fills in the inputs of a controller that is not the random one, sets the
    // mouth's rest length, adds thrust and roll forces to the balls, then steps
    // the controller. The forces act in the next step.
    void control() override;

private:
    // sense with the heading h already worked out, as control has it.
    void sense(float* inputs, double clockTime, const Vec2& h) const;

    // The turns heading() and control() make every step. The roll's two
    // follow angleOffset and angleStep, which are public: control() works them
    // out again when either has changed.
    Turn quarterClockwise{-pi / 2.0};
    Turn firstRoll;
    Turn rollStep;

    unsigned long long controls = 0;  // control calls so far, for the clock
};
