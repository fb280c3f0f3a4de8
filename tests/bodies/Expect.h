#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "bodies/Vec2.h"
#include "dynamics/Contact.h"

// Checks shared by the tests of bodies/. Tolerances are abs + rel·|expected|.

inline constexpr double tightAbs = 1e-12;
inline constexpr double tightRel = 1e-12;

inline ::testing::AssertionResult nearly(double actual, double expected,
                                         double abs = tightAbs, double rel = tightRel) {
    const double tolerance = abs + rel * std::fabs(expected);
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of "
                                         << expected;
}

inline ::testing::AssertionResult nearly(const Vec2& actual, const Vec2& expected,
                                         double abs = tightAbs, double rel = tightRel) {
    const ::testing::AssertionResult x = nearly(actual.x, expected.x, abs, rel);
    const ::testing::AssertionResult y = nearly(actual.y, expected.y, abs, rel);
    if (x && y) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y
                                         << ") is not near (" << expected.x << ", "
                                         << expected.y << ")";
}

inline bool finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// What one side of a contact should hold. The normal is the contact's.
struct SideExpectation {
    Vec2 arm;
    int sensor = -1;
    int sensorEnd = -1;  // edge sides only
    bool edge = false;
};

// What one contact should hold: the normal points from the second body to the first.
struct ContactExpectation {
    Vec2 normal;
    SideExpectation first;
    SideExpectation second;
    double overlap = 0.0;
};

// Checks a recorded contact against the expectation: the first side on `first`
// with sign +1, the second on `second` with sign -1, both listed in their bodies'
// contacts, the same unit normal, the arms, armCrossNormal = cross(arm, normal),
// the sensors, the overlap, force 0 and index 0.
template <class FirstBody, class SecondBody>
void expectContact(const Contact& c, const FirstBody& first, const SecondBody& second,
                   const ContactExpectation& e, double abs = tightAbs) {
    ASSERT_NE(c.first, nullptr);
    ASSERT_NE(c.second, nullptr);
    const BodyContact& a = *c.first;
    const BodyContact& b = *c.second;
    EXPECT_EQ(a.body, &first);
    EXPECT_EQ(b.body, &second);
    EXPECT_EQ(a.sign, +1);
    EXPECT_EQ(b.sign, -1);
    EXPECT_NE(std::find(first.contacts.begin(), first.contacts.end(), &a), first.contacts.end());
    EXPECT_NE(std::find(second.contacts.begin(), second.contacts.end(), &b), second.contacts.end());

    EXPECT_TRUE(a.normal == b.normal);
    EXPECT_TRUE(nearly(a.normal.length(), 1.0, 1e-15));
    EXPECT_TRUE(nearly(a.normal, e.normal, abs));

    const std::pair<const BodyContact*, const SideExpectation*> sides[] = {{&a, &e.first},
                                                                          {&b, &e.second}};
    for (const auto& [side, want] : sides) {
        SCOPED_TRACE(side == &a ? "first side" : "second side");
        EXPECT_TRUE(nearly(side->arm, want->arm, abs));
        EXPECT_EQ(side->armCrossNormal, cross(side->arm, side->normal));
        EXPECT_EQ(side->kind, want->edge ? EdgeContact : PointContact);
        EXPECT_EQ(side->sensor, want->sensor);
        if (want->edge) {
            EXPECT_EQ(side->sensorEnd, want->sensorEnd);
        }
        EXPECT_EQ(side->force, 0.0);
        EXPECT_EQ(side->index, 0);
    }
    EXPECT_TRUE(nearly(c.overlap, e.overlap, abs, 1e-9));
    EXPECT_GE(c.overlap, 0.0);
    EXPECT_EQ(c.force, 0.0);
    EXPECT_EQ(c.index, 0);
}
