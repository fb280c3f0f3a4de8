// The drive and spring damping that both peers share (see the header for how
// the peers are matched to this program).

#include "bench/peers/PeerMatching.h"

#include <cmath>

#include "bodies/Constants.h"

namespace peers {

double walkerDrive(const Walker& w, const std::array<float, 5>& out, Vec2 firstMember,
                   Vec2 lastMember, std::vector<Vec2>& forces) {
    const Vec2 d = firstMember - lastMember;
    const double len = d.length();
    Vec2 h;
    if (len != 0.0) h = Vec2(d.x / len, d.y / len).rotated(-pi / 2.0);
    const Vec2 thrust = h * (0.5 * out[1]);
    Vec2 t = (h * (0.5 * (out[2] - out[3]))).rotated(w.angleOffset + pi / 2.0);
    forces.resize(static_cast<std::size_t>(w.count));
    for (Vec2& f : forces) {
        f = thrust + t;
        t = t.rotated(w.angleStep);
    }
    return (2 * out[0] + 1) * w.mouthRestLength;
}

double criticalDamping(double k, double ma, double mb) { return 2.0 * std::sqrt(k * (ma * mb / (ma + mb))); }

}  // namespace peers
