#include "bodies/Vec2.h"

#include <cmath>

double Vec2::length() const {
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

Vec2 Vec2::rotated(double theta) const {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return {x * c - y * s, x * s + y * c};
}
