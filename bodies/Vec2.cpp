/*
 * Applies the standard rotation matrix, returning a new vector unchanged in length.
 */
#include "bodies/Vec2.h"

#include <cmath>

Vec2 Vec2::rotated(double theta) const {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return {x * c - y * s, x * s + y * c};
}
