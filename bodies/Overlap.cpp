/*
 * Computes the penalty areas for flat and round contacts; wallOverlap defers to flatOverlap in
 * front of the wall.
 */
#include "bodies/Overlap.h"

#include <cmath>

#include "bodies/Constants.h"

double flatOverlap(double depth, double r, double s) {
    const double q = r * r - s * s;
    return q > 0.0 ? depth * std::sqrt(q) : 0.0;
}

double wallOverlap(double depth, double r, double s) {
    return s >= 0.0 ? flatOverlap(depth, r, s) : depth * r;
}

double roundOverlap(double depth, double d, double r1, double r2) {
    if (d <= 1e-6) return pi * r1 * r2;
    // With r1 = 3, r2 = d = 1, w is negative, giving 0.
    const double w = (r1 - d - r2) * (r2 - d - r1) * (r1 + r2 - d) * depth;
    return w > 0.0 ? depth * std::sqrt(w) / (2.0 * d) : 0.0;
}
