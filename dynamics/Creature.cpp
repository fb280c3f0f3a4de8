#include "dynamics/Creature.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Constants.h"
#include "dynamics/RandomSource.h"

Creature::Creature(double cx, double cy, unsigned int controllerSeed)
    : Creature(cx, cy, controllerSeed, CreatureSensors{}) {}

Creature::Creature(double cx, double cy, unsigned int controllerSeed, const CreatureSensors& sensors)
    : Creature(cx, cy, controllerSeed, sensors, RandomSource::processWide()) {}

Creature::Creature(double cx, double cy, unsigned int controllerSeed, const CreatureSensors& sensors,
                   RandomGenerator& generator)
    : mouth(nullptr), mouthRestLength(0.0), controller(0, controlOutputs, controllerSeed, generator),
      ballCount(11),
      ringRadius(0.4), angleOffset(pi / 11.0), angleStep(2.0 * pi / 11.0), sensorSettings(sensors) {
    // A negative count would make the input vector shorter than what sense
    // writes; a full scale of 0 or NaN makes readings NaN.
    if (sensors.count < 0 || sensors.count > maxSensorsPerBall)
        throw std::invalid_argument("a creature's balls take 0 to " + std::to_string(maxSensorsPerBall) +
                                    " touch sensors, got " + std::to_string(sensors.count));
    if (!(sensors.fullScale > 0.0))
        throw std::invalid_argument("a touch sensor's full scale must be above 0, got " +
                                    std::to_string(sensors.fullScale));
    const Colour slateGray("slateGray");
    for (int i = 0; i < ballCount; ++i) {
        const double a = i * angleStep + angleOffset;
        Ball* ball = new Ball(0.1, cx + ringRadius * std::cos(a), cy + ringRadius * std::sin(a), "",
                              sensors.count, sensors.phase, sensors.fullScale, blackColour, transparentColour);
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

unsigned int Creature::inputCount() const {
    return static_cast<unsigned int>(ballCount * sensorSettings.count) + 2 + 2 + 44 + 2;
}

void Creature::setController(std::unique_ptr<Controller> next) {
    if (!next || next->inputCount != inputCount() || next->outputCount != controlOutputs)
        throw std::invalid_argument(
            "a creature's controller needs " + std::to_string(inputCount()) + " inputs and " +
            std::to_string(controlOutputs) + " outputs" +
            (next ? ", got " + std::to_string(next->inputCount) + " and " + std::to_string(next->outputCount)
                  : std::string()));
    // The touch readings lead the inputs, and a ball that touches nothing reads 0.
    next->setSparseInputs(static_cast<unsigned int>(ballCount * sensorSettings.count));
    customController = std::move(next);
}

Vec2 Creature::heading() const {
    // The heading points from the ring's centre through the mouth: the mouth chord
    // turned a quarter clockwise. Coincident mouth balls give no heading, so
    // neither thrust nor roll, instead of NaN forces.
    const Vec2 d = members[0]->position - members[static_cast<std::size_t>(ballCount - 1)]->position;
    const double len = d.length();
    Vec2 h;
    if (len != 0.0) h = turned(Vec2(d.x / len, d.y / len), quarterClockwise);
    return h;
}

void Creature::sense(float* inputs, double clockTime) const { sense(inputs, clockTime, heading()); }

namespace {

// Two doubles at once: the compiler's vector extension (GCC and Clang), each
// lane computed as the scalar would be, with the baseline SSE2 instructions.
typedef double Pair __attribute__((vector_size(16)));
typedef float FloatPair __attribute__((vector_size(8)));

// (a[0], b[0]) and (a[1], b[1]), in each compiler's spelling.
Pair firsts(Pair a, Pair b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 0, 2);
#else
    typedef long long Mask __attribute__((vector_size(16)));
    return __builtin_shuffle(a, b, Mask{0, 2});
#endif
}

Pair seconds(Pair a, Pair b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 1, 3);
#else
    typedef long long Mask __attribute__((vector_size(16)));
    return __builtin_shuffle(a, b, Mask{1, 3});
#endif
}

Pair positionOf(const Body* body) { return Pair{body->position.x, body->position.y}; }

// The correctly rounded square root of each lane, as std::sqrt gives it.
Pair sqrtOf(Pair v) {
#if defined(__SSE2__)
    return __builtin_ia32_sqrtpd(v);
#else
    return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// Writes the stretch of every spring, length / restLength − 1 (0 for a
// spring of rest length 0), as a float into out. The plain root of the
// squares, not Vec2::length's scaled one: a ring's springs are far from
// overflow. Two springs at a time, each lane the scalar's operations in the
// scalar's order, so the same bits.
void writeStretches(const std::vector<Spring>& springs, float* out) {
    const Spring* spring = springs.data();
    const Spring* const end = spring + springs.size();
    // Typed stores, not memcpy: a byte copy might alias the springs' own
    // pointers, which the loop would then reload after every store.
    for (const Spring* const pairsEnd = spring + springs.size() / 2 * 2; spring != pairsEnd; spring += 2, out += 2) {
        const Spring& a = spring[0];
        const Spring& b = spring[1];
        const Pair da = positionOf(a.bodyA) - positionOf(a.bodyB);
        const Pair db = positionOf(b.bodyA) - positionOf(b.bodyB);
        const Pair sa = da * da;
        const Pair sb = db * db;
        // (x² of a, x² of b) + (y² of a, y² of b): each length² as x² + y².
        const Pair squares = firsts(sa, sb) + seconds(sa, sb);
        const Pair rest{a.restLength, b.restLength};
        const Pair stretch = sqrtOf(squares) / rest - 1.0;
        const FloatPair f = __builtin_convertvector(rest != 0.0 ? stretch : Pair{0.0, 0.0}, FloatPair);
        out[0] = f[0];
        out[1] = f[1];
    }
    for (; spring != end; ++spring, ++out) {
        const Vec2 d = spring->bodyA->position - spring->bodyB->position;
        const double length = std::sqrt(d.x * d.x + d.y * d.y);
        *out = spring->restLength != 0.0 ? static_cast<float>(length / spring->restLength - 1.0) : 0.0f;
    }
}

}  // namespace

void Creature::sense(float* inputs, double clockTime, const Vec2& h) const {
    float* in = inputs;
    // Every ball carries sensorSettings.count readings (inputCount counts on it).
    if (sensorSettings.count > 0)
        for (const Body* member : members)
            for (double reading : member->sensors) *in++ = static_cast<float>(reading);
    *in++ = static_cast<float>(h.x);
    *in++ = static_cast<float>(h.y);
    Pair sum{0.0, 0.0};
    for (const Body* member : members) sum += Pair{member->velocity.x, member->velocity.y};
    const Vec2 v = Vec2(sum[0], sum[1]) * (1.0 / static_cast<double>(members.size()));
    *in++ = static_cast<float>(dot(v, h));
    *in++ = static_cast<float>(cross(h, v));
    writeStretches(springs, in);
    in += springs.size();
    // A controller without a clock (frequency 0) reads sin 0 and cos 0 exactly,
    // as the library gives them, without the call.
    const double phase = fullTurn * clockFrequency * clockTime;
    *in++ = phase == 0.0 ? static_cast<float>(phase) : static_cast<float>(std::sin(phase));
    *in++ = phase == 0.0 ? 1.0f : static_cast<float>(std::cos(phase));
}

void Creature::control() {
    Controller& active = activeController();
    ++controls;
    // The random controller reads nothing; sparing it the inputs keeps the
    // usual creature's step as cheap as ever.
    const Vec2 h = heading();
    if (customController && active.inputCount != 0)
        sense(active.inputs.data(), static_cast<double>(controls) * controlInterval, h);
    const std::vector<float>& out = active.outputs;

    mouth->restLength = (2 * out[0] + 1) * mouthRestLength;

    const Vec2 thrust = h * (0.5 * out[1]);
    for (Body* member : members) member->force += thrust;

    if (firstRoll.angle != angleOffset + pi / 2.0) firstRoll = Turn(angleOffset + pi / 2.0);
    if (rollStep.angle != angleStep) rollStep = Turn(angleStep);
    Vec2 t = turned(h * (0.5 * (out[2] - out[3])), firstRoll);
    for (Body* member : members) {
        member->force += t;
        t = turned(t, rollStep);
    }

    active.step();
}
