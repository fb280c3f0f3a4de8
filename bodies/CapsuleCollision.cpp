// The capsule-capsule test: A is the capsule the test runs on and
// bears the first side, B the second; the normal points from B towards A.

#include <cmath>

#include "bodies/Capsule.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "bodies/ContactRecording.h"
#include "bodies/Overlap.h"

namespace {

// v divided by its length, or `fallback` (already unit) when v has no length.
Vec2 unitOr(const Vec2& v, const Vec2& fallback) {
    const double length = v.length();
    return length != 0.0 ? Vec2(v.x / length, v.y / length) : fallback;
}

Vec2 unit(const Vec2& v) { return unitOr(v, Vec2(1.0, 0.0)); }

// Parallel axes (1 - |cos| < 0.0001): end to end along the mean axis, or side by side.
TouchPoints parallelCapsules(const CapsuleShape& a, const CapsuleShape& b, const Vec2& d,
                             double cosine) {
    TouchPoints touch;
    const Vec2& dirA = a.axis;
    const Vec2& dirB = b.axis;
    const double hA = a.halfLength, hB = b.halfLength;
    const double rA = a.radius, rB = b.radius;

    const double sg = cosine > 0.0 ? 1.0 : -1.0;  // B's axis along A's (+1) or against it
    // The mean axis, deliberately not normalised (its length is within 1e-4 of 1).
    const Vec2 u((sg * dirB.x + dirA.x) * 0.5, (sg * dirB.y + dirA.y) * 0.5);
    const double perp = std::fabs(u.y * d.x - u.x * d.y);
    const double gap0 = perp - rA - rB;
    if (gap0 >= contactTolerance) return touch;

    const double pA = dot(a.centre, u);
    const double pB = dot(b.centre, u);
    ContactGeometry p;

    if (pA - hA > pB + hB || pA + hA <= pB - hB) {
        // End to end: A's -h end against B's end facing it, or A's +h end against B's.
        const bool aBeyond = pA - hA > pB + hB;
        const double along = aBeyond ? pA - hA - (pB + hB) : pB - hB - (pA + hA);
        const double L = std::sqrt(along * along + perp * perp);
        const double gap = L - rA - rB;
        if (gap >= contactTolerance) return touch;
        const double eA = aBeyond ? -1.0 : 1.0;  // A's touching end
        const double eB = aBeyond ? sg : -sg;    // B's touching end, in B's own axis
        // Coincident end points: along the mean axis, the way that separates them.
        const Vec2 towardA = aBeyond ? u : -u;
        const Vec2 between = aBeyond ? d - dirA * hA - dirB * (sg * hB)   // A's -h end to B's
                                     : d + dirA * hA + dirB * (sg * hB);  // A's +h end to B's
        p.normal = unitOr(between, unit(towardA));
        p.first.arm = dirA * (eA * hA) - p.normal * rA;
        p.first.sensor = SensorSpot::capsuleEnd(p.normal * (-rA), static_cast<int>(eA));
        p.second.arm = dirB * (eB * hB) + p.normal * rB;
        p.second.sensor = SensorSpot::capsuleEnd(p.normal * rB, static_cast<int>(eB));
        p.overlap = gap >= 0.0 ? 0.0 : roundOverlap(-gap, L, rA, rB);
        touch.add(p);
        return touch;
    }

    // Side by side: the normal is the part of d across u.
    const Vec2 w = d - u * dot(d, u);
    // Coincident centres: the left normal of the mean axis (A pushed to its left).
    p.normal = unitOr(w, unitOr(d, unit(Vec2(-u.y, u.x))));
    const Vec2& n = p.normal;

    // The run where the two overlap along u, ending at (tA1, tB1) and (tA2, tB2).
    double l, tA1, tA2, tB1, tB2;
    const bool aAbove = pA + hA > pB + hB;
    const bool aBelow = pA - hA > pB - hB;  // A's lower end above B's: A does not reach below B
    if (aAbove && aBelow) {  // A sticks out above
        l = (pB + hB) - (pA - hA);
        tA1 = -hA, tA2 = l - hA, tB1 = hB - l, tB2 = hB;
    } else if (aAbove) {  // A covers B
        l = 2.0 * hB;
        tA1 = pB - hB - pA, tA2 = pB + hB - pA, tB1 = -hB, tB2 = hB;
    } else if (aBelow) {  // B covers A
        l = 2.0 * hA;
        tA1 = -hA, tA2 = hA, tB1 = pA - pB - hA, tB2 = pA - pB + hA;
    } else {  // B sticks out above
        l = (pA + hA) - (pB - hB);
        tA1 = hA - l, tA2 = hA, tB1 = -hB, tB2 = l - hB;
    }

    const double cA = cross(dirA, n * (-rA));
    const double cB = cross(dirB, n * rB);
    // B's coordinates are turned to its own axis by sg.
    const SensorSpot sA1 = SensorSpot::capsuleSide(cA, tA1);
    const SensorSpot sA2 = SensorSpot::capsuleSide(cA, tA2);
    const SensorSpot sB1 = SensorSpot::capsuleSide(cB, sg * tB1);
    const SensorSpot sB2 = SensorSpot::capsuleSide(cB, sg * tB2);

    p.overlap = gap0 < 0.0 ? 0.5 * l * (-gap0) : 0.0;
    p.first.edge = p.second.edge = true;
    p.first.arm = n * (-rA) + u * tA1;
    p.first.sensor = sA1, p.first.sensorEnd = sA2;
    p.second.arm = n * rB + u * tB1;
    p.second.sensor = sB1, p.second.sensorEnd = sB2;
    touch.add(p);
    p.first.arm = n * (-rA) + u * tA2;
    p.first.sensor = sA2, p.first.sensorEnd = sA1;
    p.second.arm = n * rB + u * tB2;
    p.second.sensor = sB2, p.second.sensorEnd = sB1;
    touch.add(p);
    return touch;
}

// Axes at an angle: the closest points of the axis lines, crossing or at an end.
TouchPoints angledCapsules(const CapsuleShape& a, const CapsuleShape& b, const Vec2& d,
                           double cosine) {
    TouchPoints touch;
    const Vec2& dirA = a.axis;
    const Vec2& dirB = b.axis;
    const double hA = a.halfLength, hB = b.halfLength;
    const double rA = a.radius, rB = b.radius;

    const double k = cosine * cosine - 1.0;
    const double dA = dot(d, dirA);
    const double dB = dot(d, dirB);
    const double tA = (dA - cosine * dB) / k;
    const double tB = (cosine * dA - dB) / k;
    ContactGeometry p;

    if (-hA < tA && tA < hA && -hB < tB && tB < hB) {
        // The axes cross: touching whatever the radii. Push each crossing point
        // towards its capsule's nearer end.
        const double cA = tA < 0.0 ? 1.0 : -1.0;
        const double cB = tB < 0.0 ? 1.0 : -1.0;
        p.normal = unit(dirA * cA - dirB * cB);  // never zero: the axes are not parallel
        p.first.arm = dirA * tA;
        p.first.sensor = SensorSpot::capsuleEnd(dirA * (-cA), static_cast<int>(-cA));
        p.second.arm = dirB * tB;
        p.second.sensor = SensorSpot::capsuleEnd(dirB * (-cB), static_cast<int>(-cB));
        // The area where strips of widths 2rA and 2rB crossing at this angle overlap.
        p.overlap = 4.0 * rA * rB / std::sqrt(1.0 - cosine * cosine);
        touch.add(p);
        return touch;
    }

    auto clamp = [](double t, double h) { return t < -h ? -h : (t > h ? h : t); };
    // Candidate 1: A's point at its end, B's the nearest on its axis, clamped.
    const double tA1 = (tA > 0.0 ? 1.0 : -1.0) * hA;
    const double tB1free = tB - (tA - tA1) * cosine;
    const double tB1 = clamp(tB1free, hB);
    const double L1 = (d + dirA * tA1 - dirB * tB1).length();
    // Candidate 2: B's point at its end, A's the nearest on its axis, clamped.
    const double tB2 = (tB > 0.0 ? 1.0 : -1.0) * hB;
    const double tA2free = tA - (tB - tB2) * cosine;
    const double tA2 = clamp(tA2free, hA);
    const double L2 = (d + dirA * tA2 - dirB * tB2).length();

    const bool second = L2 < L1;  // ties go to candidate 1
    const double ta = second ? tA2 : tA1;
    const double tb = second ? tB2 : tB1;
    const double L = second ? L2 : L1;
    const bool aAtEnd = second ? (tA2free < -hA || tA2free > hA) : true;
    const bool bAtEnd = second ? true : (tB1free < -hB || tB1free > hB);

    const double gap = L - rA - rB;
    if (gap >= contactTolerance) return touch;

    const double eA = ta > 0.0 ? 1.0 : -1.0;
    const double eB = tb > 0.0 ? 1.0 : -1.0;
    // Coincident points: back along the axes of the capsules that are at an end.
    const Vec2 apart = (bAtEnd ? dirB * eB : Vec2()) - (aAtEnd ? dirA * eA : Vec2());
    p.normal = unitOr(d + dirA * ta - dirB * tb, unit(apart));
    p.first.arm = dirA * ta - p.normal * rA;
    p.first.sensor = aAtEnd ? SensorSpot::capsuleEnd(p.normal * (-rA), static_cast<int>(eA))
                            : SensorSpot::capsuleSide(cross(dirA, p.first.arm), ta);
    p.second.arm = dirB * tb + p.normal * rB;
    p.second.sensor = bAtEnd ? SensorSpot::capsuleEnd(p.normal * rB, static_cast<int>(eB))
                             : SensorSpot::capsuleSide(cross(dirB, p.second.arm), tb);
    p.overlap = gap >= 0.0 ? 0.0 : roundOverlap(-gap, L, rA, rB);
    touch.add(p);
    return touch;
}

}  // namespace

TouchPoints capsuleCapsule(const CapsuleShape& a, const CapsuleShape& b) {
    const Vec2 d = a.centre - b.centre;
    const double reach = a.halfLength + b.halfLength + a.radius + b.radius + contactTolerance;
    if (d.x * d.x + d.y * d.y >= reach * reach) return {};
    const double cosine = dot(a.axis, b.axis);
    if (1.0 - std::fabs(cosine) < 0.0001) return parallelCapsules(a, b, d, cosine);
    return angledCapsules(a, b, d, cosine);
}

bool Capsule::collideCapsule(Capsule& other, ContactList& list) {
    return recordContacts(capsuleCapsule(shapeOf(*this), shapeOf(other)), *this, other, list);
}
