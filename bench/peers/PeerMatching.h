#pragma once

// How the peers are made to move as this program does. The libraries simulate
// second-order motion; this program's bodies move with velocity = force / mass
// every step. To make their motion comparable:
// - every peer body has linear and angular velocity damping of 1/s, so a steady
//   force F drives it to the speed F / m, as here;
// - the springs run in one of two configurations (Springs below): the peers'
//   soft distance constraints with this program's stiffness, critically damped
//   for the pair of bodies they join; or plain forces, this program's spring
//   law with the same critical damping along the spring, applied once before
//   each step as this program applies its springs;
// - contacts are frictionless and inelastic, with a contact slop of 0.005, and no
//   body ever sleeps, as here;
// - Box2D has no capsule: it gets a box between two discs on one body;
// - each creature's controller makes the same kind of random walk of its
//   outputs (its own generator, started from the outputs this program's
//   controller starts from) and drives the same mouth rest length, thrust and
//   roll forces.

#include <array>
#include <vector>

#include "bench/peers/Layout.h"
#include "bodies/Vec2.h"

namespace peers {

inline constexpr double stepSeconds = 0.02;
inline constexpr double peerVelocityDamping = 1.0;  // 1/s
inline constexpr double peerContactSlop = 0.005;    // world units

// How a peer runs the creatures' springs. As constraints, the library solves
// them with the contacts in every iteration of its solver; as forces, the
// adapter adds each spring's force to its two bodies before the step and the
// solver sees contacts only: the work this program does for its springs (a
// Chipmunk2D step here then takes 40-50 % fewer instructions).
enum class Springs { constraints, forces };
// The names --springs takes, by configuration, and the table headings.
inline constexpr const char* springsNames[2] = {"constraints", "forces"};
inline constexpr const char* springsTitles[2] = {"Springs as constraints", "Springs as forces"};
inline const char* name(Springs s) { return springsNames[s == Springs::forces ? 1 : 0]; }
inline const char* title(Springs s) { return springsTitles[s == Springs::forces ? 1 : 0]; }

// The creature's drive for one step: the mouth rest length, and the force on each
// member (thrust along the heading plus a roll tangent to the ring). Fills
// forces with one force per member, in member order; returns the rest length.
double walkerDrive(const Walker& w, const std::array<float, 5>& out, Vec2 firstMember,
                   Vec2 lastMember, std::vector<Vec2>& forces);

// The damping of a spring of stiffness k between masses ma and mb, critically
// damped for their reduced mass: 2·sqrt(k·m).
double criticalDamping(double k, double ma, double mb);

// The force on body A of a spring from A to B (B takes its negative): this
// program's law, stiffness·(length - restLength) pulling along the spring,
// plus damping times the speed at which the ends part, also along the spring.
// Coincident ends give no force, as here. Inline: the adapters call it for
// every spring in every step, and a call would add to the peers' figures.
inline Vec2 springForce(Vec2 a, Vec2 b, Vec2 velocityA, Vec2 velocityB, double restLength, double stiffness,
                        double damping) {
    const Vec2 d = a - b;
    const double len = d.length();
    if (len == 0.0) return Vec2();
    const Vec2 n(d.x / len, d.y / len);
    const double parting = dot(velocityA - velocityB, n);
    return n * -(stiffness * (len - restLength) + damping * parting);
}

}  // namespace peers
