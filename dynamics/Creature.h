#pragma once

#include "dynamics/CompoundBody.h"
#include "dynamics/RandomController.h"

// A ring of 11 balls held by 44 springs, driven by a random controller that opens
// and closes its mouth spring, pushes the ring along its heading and rolls it.
class Creature : public CompoundBody {
public:
    Spring* mouth;           // the first spring (last ball to first); points into springs
    double mouthRestLength;  // rest length of the closed mouth
    RandomController controller;  // 0 inputs, 5 outputs
    int ballCount;
    double ringRadius;
    double angleOffset;
    double angleStep;

    // A ring centred at (cx, cy). controllerSeed 0 seeds the shared generator
    // from the clock; any other value makes the controller reproducible.
    Creature(double cx, double cy, unsigned int controllerSeed = 0);

    // Sets the mouth's rest length, adds thrust and roll forces to the balls, then
    // steps the controller. The forces act in the next step.
    void control() override;
};
