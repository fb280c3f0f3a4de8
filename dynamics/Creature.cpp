#include "dynamics/Creature.h"

#include <cmath>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Constants.h"

Creature::Creature(double cx, double cy, unsigned int controllerSeed)
    : mouth(nullptr), mouthRestLength(0.0), controller(0, 5, controllerSeed), ballCount(11),
      ringRadius(0.4), angleOffset(pi / 11.0), angleStep(2.0 * pi / 11.0) {
    const Colour slateGray("slateGray");
    for (int i = 0; i < ballCount; ++i) {
        const double a = i * angleStep + angleOffset;
        Ball* ball = new Ball(0.1, cx + ringRadius * std::cos(a), cy + ringRadius * std::sin(a), "",
                              0, 0.0, 0.5, blackColour, transparentColour);
        ball->setLineColour(slateGray);
        ball->setFillColour(slateGray);
        members.push_back(ball);
    }

    // Every pair of balls up to four places apart around the ring, each joined once,
    // with the chord of the regular polygon as rest length: the ring starts at rest.
    const double s = angleStep;
    const double restLengths[4] = {2.0 * ringRadius * std::sin(s / 2.0), 2.0 * ringRadius * std::sin(s),
                                   2.0 * ringRadius * std::sin(3.0 * s / 2.0),
                                   2.0 * ringRadius * std::sin(2.0 * s)};
    springs.reserve(static_cast<std::size_t>(4 * ballCount));
    for (int i = 0; i < ballCount; ++i) {
        for (int k = 1; k <= 4; ++k) {
            Body& a = *members[static_cast<std::size_t>((i - k + ballCount) % ballCount)];
            Body& b = *members[static_cast<std::size_t>(i)];
            springs.emplace_back(a, b, restLengths[k - 1], 3.0);
        }
    }

    // Taken only now: mouth points into springs, which must not grow any more.
    mouth = &springs.front();
    mouth->stiffness = 12.0;
    mouthRestLength = 2.0 * ringRadius * std::sin(s / 2.0);
    name = "Tok";
}

void Creature::control() {
    const std::vector<float>& out = controller.outputs;

    mouth->restLength = (2 * out[0] + 1) * mouthRestLength;

    // The heading points from the ring's centre through the mouth: the mouth chord
    // turned a quarter clockwise. Coincident mouth balls give no heading, so
    // neither thrust nor roll, instead of NaN forces.
    const Vec2 d = members[0]->position - members[static_cast<std::size_t>(ballCount - 1)]->position;
    const double len = d.length();
    Vec2 h;
    if (len != 0.0) h = Vec2(d.x / len, d.y / len).rotated(-pi / 2.0);

    const Vec2 thrust = h * (0.5 * out[1]);
    for (Body* member : members) member->force += thrust;

    Vec2 t = (h * (0.5 * (out[2] - out[3]))).rotated(angleOffset + pi / 2.0);
    for (Body* member : members) {
        member->force += t;
        t = t.rotated(angleStep);
    }

    controller.step();
}
