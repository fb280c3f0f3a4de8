/*
 * Checks the vector arithmetic that the geometry tests build on. Lengths are compared with a table
 * reaching from denormal to nearly the largest double, products with their written-out formulas,
 * and a precomputed turn with a direct rotation. Tolerances are used only where rounding is
 * expected; the other comparisons are exact.
 */
#include "bodies/Vec2.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "bodies/Constants.h"
#include "Expect.h"

namespace {

struct LengthCase {
    const char* what;
    Vec2 v;
    double length;
};

// The squares of the huge and tiny components would overflow or underflow;
// the length must not.
const LengthCase lengthCases[] = {
    {"zero", {0.0, 0.0}, 0.0},
    {"3-4-5", {3.0, 4.0}, 5.0},
    {"4-3-5, x larger", {4.0, -3.0}, 5.0},
    {"negative x only", {-3.0, 0.0}, 3.0},
    {"negative y only", {0.0, -4.0}, 4.0},
    {"equal components", {2.0, 2.0}, 2.0 * std::sqrt(2.0)},
    {"huge", {1e300, 1e300}, 1e300 * std::sqrt(2.0)},
    {"near the largest double", {1e308, -1e308}, 1e308 * std::sqrt(2.0)},
    {"huge 3-4-5", {3e200, 4e200}, 5e200},
    {"tiny", {1e-300, 1e-300}, 1e-300 * std::sqrt(2.0)},
    {"tiny 3-4-5", {-3e-310, 4e-310}, 5e-310},
    {"denormal alone", {0.0, 5e-324}, 5e-324},
    {"huge and tiny", {1e300, 1e-300}, 1e300},
};

TEST(Vec2, LengthIsOverflowSafe) {
    for (const LengthCase& c : lengthCases) {
        SCOPED_TRACE(c.what);
        const double length = c.v.length();
        EXPECT_TRUE(std::isfinite(length));
        // The absolute tolerance is 0 because the default 1e-12 would accept almost anything in
        // the tiny rows. For 5e-324 the relative part underflows to 0, so that row must match
        // exactly.
        EXPECT_TRUE(nearly(length, c.length, 0.0, 4 * std::numeric_limits<double>::epsilon()));
    }
}

TEST(Vec2, DefaultIsZeroAndProductsFollowTheirFormulas) {
    const Vec2 zero;
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    const Vec2 a(1.0, 2.0), b(3.0, -5.0);
    // Small whole numbers are exact in double, so these can be compared with ==; the rotations
    // below need a tolerance because cos(π/2) is not exactly 0.
    EXPECT_EQ(dot(a, b), 1.0 * 3.0 + 2.0 * -5.0);
    EXPECT_EQ(cross(a, b), 1.0 * -5.0 - 2.0 * 3.0);
    EXPECT_TRUE(a - b == Vec2(-2.0, 7.0));
    EXPECT_TRUE(a * 2.0 == Vec2(2.0, 4.0));
    EXPECT_TRUE(nearly(Vec2(1.0, 0.0).rotated(pi / 2), Vec2(0.0, 1.0)));
    EXPECT_TRUE(nearly(Vec2(1.0, 2.0).rotated(pi), Vec2(-1.0, -2.0)));
}

// A creature's step turns by fixed angles with their cosines and sines kept;
// the trace stays the same only if that gives rotated's bits exactly.
TEST(Vec2, TurnedByAKeptTurnGivesRotatedsBits) {
    const double angles[] = {-pi / 2.0, pi / 11.0 + pi / 2.0, 2.0 * pi / 11.0, 0.0, 1e-300, -7.5};
    const Vec2 vectors[] = {Vec2(0.3, -0.7), Vec2(1e300, 1e-300), Vec2(-2.0, 0.0), Vec2()};
    for (double angle : angles)
        for (const Vec2& v : vectors) {
            const Vec2 expected = v.rotated(angle);
            const Vec2 got = turned(v, Turn(angle));
            // Comparing bytes also tells -0.0 from 0.0, which == would treat as equal.
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "angle " << angle << ", v (" << v.x << ", " << v.y << ")";
        }
    const Vec2 unturned = turned(Vec2(0.25, -4.0), Turn());
    EXPECT_TRUE(unturned == Vec2(0.25, -4.0));
}

}  // namespace
