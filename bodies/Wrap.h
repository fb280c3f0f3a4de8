#pragma once

#include <cmath>

#include "bodies/Constants.h"

// Periodic wrapping in constant time. In a normal run a value is at most one
// period out of range, and that case is handled by the single add or subtract
// the step has always done, so results stay bit for bit what they were; a value
// further out (a huge angle from a scene file or a wild drag) is reduced with
// fmod instead of a loop that would run for hours or, past 2^53, forever. NaN
// and infinities come out as NaN, for the caller's non-finite check.

// An angle in radians into [0, fullTurn].
inline double wrapAngle(double angle) {
    if (angle > fullTurn) {
        angle -= fullTurn;
        if (angle > fullTurn) angle = std::fmod(angle, fullTurn);
    } else if (angle < 0.0) {
        angle += fullTurn;
        if (angle < 0.0) {
            angle = std::fmod(angle, fullTurn);
            if (angle < 0.0) angle += fullTurn;
        }
    }
    return angle;
}

// A fraction of a turn into [0, 1).
inline double wrapTurn(double t) {
    if (t < 0.0) {
        t += 1.0;
        if (t < 0.0) {
            t = std::fmod(t, 1.0);
            if (t < 0.0) t += 1.0;
        }
    }
    if (t >= 1.0) {
        t -= 1.0;
        if (t >= 1.0) t = std::fmod(t, 1.0);
    }
    return t;
}
