#pragma once

// Interpenetration measures that the collision tests report with a contact.
// Both are 0 when the geometry gives no positive area.

// A circular surface of radius r whose centre lies at distance s from a straight
// surface sinks into it by depth: depth * sqrt(r² - s²) when r² - s² > 0, else 0.
double flatOverlap(double depth, double r, double s);

// A circular surface of radius r sunk by depth into a wall, its centre at signed
// distance s from the wall line (positive on the open side): flatOverlap while
// the centre is in front of the wall. Past the line the chord shrinks again and
// vanishes beyond s = -r, which would leave a body behind a wall with nothing to
// push it back; there the measure grows with the depth instead, continuing the
// value depth·r it has at s = 0.
double wallOverlap(double depth, double r, double s);

// Two circular surfaces of radii r1 and r2, centres d apart, overlap by depth
// (= r1 + r2 - d). For d > 1e-6: w = (r1 - d - r2)(r2 - d - r1)(r1 + r2 - d)·depth
// and the measure is depth·sqrt(w)/(2d) when w > 0, else 0; for d <= 1e-6 it is
// π·r1·r2. The last factor of w is the depth again on purpose: the measure is
// kept exactly as the solver's penalty was tuned with.
double roundOverlap(double depth, double d, double r1, double r2);
