#pragma once

#include <cmath>

// A vector or point in world units. A default Vec2 is (0, 0).
class Vec2 {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2() = default;
    constexpr Vec2(double x, double y) : x(x), y(y) {}
    constexpr Vec2(const Vec2&) = default;
    constexpr Vec2& operator=(const Vec2&) = default;
    virtual ~Vec2() = default;

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(double k) const { return {x * k, y * k}; }
    constexpr Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }

    // Euclidean length computed without overflow or underflow of the squares:
    // the larger component times sqrt(1 + ratio²); 0 for the zero vector.
    // Defined here so that the many short calls of a step can inline it; it
    // is inlined always, since optimising the whole program at link time may
    // otherwise keep it a call where the program is large.
    [[gnu::always_inline]] inline double length() const {
        const double ax = std::fabs(x);
        const double ay = std::fabs(y);
        if (ax > ay) {
            const double r = ay / ax;
            return ax * std::sqrt(1.0 + r * r);
        }
        if (ay != 0.0) {
            const double r = ax / ay;
            return ay * std::sqrt(1.0 + r * r);
        }
        return 0.0;
    }

    // This vector turned counter-clockwise by theta radians.
    Vec2 rotated(double theta) const;
};

// A counter-clockwise turn through a fixed angle with its cosine and sine
// worked out once, for turns repeated every step: turned() by it gives the
// bits of rotated(angle), without the two calls.
struct Turn {
    double angle = 0.0;
    double cosine = 1.0;
    double sine = 0.0;

    Turn() = default;
    explicit Turn(double theta) : angle(theta), cosine(std::cos(theta)), sine(std::sin(theta)) {}
};

// v turned by turn: the arithmetic of Vec2::rotated.
inline Vec2 turned(const Vec2& v, const Turn& turn) {
    return {v.x * turn.cosine - v.y * turn.sine, v.x * turn.sine + v.y * turn.cosine};
}

constexpr Vec2 operator*(double k, const Vec2& v) { return v * k; }
constexpr double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product: positive when b lies counter-clockwise of a.
constexpr double cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
