#pragma once

// Constants shared by the bodies, the collision tests and the solver.

// Largest gap between two surfaces (world units) at which a test still reports a contact.
inline constexpr double contactTolerance = 0.002;
// Added on every side of a ball's or capsule's extents (world units).
inline constexpr double extentMargin = contactTolerance * 0.5;
// Mass per unit area of balls and capsules.
inline constexpr double defaultDensity = 20.0;
// Half-width (world units) of the extents of a body without a finite shape.
inline constexpr double infiniteExtent = 1e7;
// Force added per unit of overlap after each solve.
inline constexpr double overlapGain = defaultDensity * contactTolerance * 1000.0;
// A full turn in radians; angles are wrapped into [0, fullTurn].
inline constexpr double fullTurn = 6.283185307179586;
inline constexpr double pi = 3.141592653589793;
