#pragma once

// The arithmetic of the simulation thread's timing, kept free of the toolkit
// and of clocks so that it can be checked with plain numbers.

// A lead over the schedule of this many milliseconds or less is not slept.
inline constexpr long scheduleSlack = 5;
// Real milliseconds after which the schedule starts again from zero, so that
// neither the simulated time (a float) nor the clock grows without bound.
inline constexpr long scheduleRestartAfter = 100000;

// Milliseconds per frame for a display rate, in integer division (30 → 33,
// 60 → 16, 90 → 11). Rates below 1 count as 1 rather than dividing by zero.
int frameIntervalFor(int framesPerSecond);

// Milliseconds to sleep before the next step: the schedule's target,
// trunc(simulatedTime · 1000), less the elapsed real time, when that lead is
// more than scheduleSlack; otherwise 0.
long scheduleSleep(float simulatedTime, long elapsedMilliseconds);

// Whether the elapsed time of the schedule calls for a restart.
bool scheduleRestartDue(long elapsedMilliseconds);

// The real seconds owed after one more step of timeStep simulated seconds at
// timeFactor simulated seconds per real second, stored in single precision.
float advanceSimulatedTime(float simulatedTime, double timeStep, float timeFactor);
