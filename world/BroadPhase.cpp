#include "world/World.h"

#include "bodies/Constants.h"

namespace {
double lowBound(const Body* body, int axis) { return axis == 0 ? body->extentMin.x : body->extentMin.y; }
}  // namespace

// Stable insertion sort by the low bound. The lists persist from step to step,
// so they arrive nearly sorted and this costs little more than one pass; equal
// keys never exchange places.
void World::sortSweepList(int axis) {
    std::vector<Body*>& list = sweepLists[static_cast<std::size_t>(axis)];
    for (std::size_t i = 1; i < list.size(); ++i) {
        Body* body = list[i];
        const double key = lowBound(body, axis);
        std::size_t j = i;
        while (j > 0 && lowBound(list[j - 1], axis) > key) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = body;
    }
}

// Members of compound bodies collide among themselves first, body by body in x
// order; then every pair whose boxes overlap runs its test, in pair order. The
// intervals are closed, so boxes that only touch still pair up.
void World::findContacts() {
    if (literalBroadPhase)
        sweepAxesLiterally();
    else
        sweepBoxes();
    collideAll();
}

// One sweep on x; each pair it meets is kept when its y intervals overlap too.
// A pair overlapping on x only costs two comparisons and is not stored, so the
// storage holds just the pairs that will be tested. Sorting those by the pair
// order gives overlapXY exactly as the two-pass sweep builds it: the same set
// (both keep the pairs overlapping on both closed intervals) in the same order.
// List 1 is still sorted, so that both lists keep their meaning between steps.
// (Only a box with crossed corners, as an empty compound's after it integrates,
// can pair differently in the two sweeps; it has no members, so no contacts.)
//
// The bodies whose boxes reach to the unbounded extent on the left lead list 0:
// walls, and compounds that have not moved yet, whose boxes are unbounded all
// round. Such a compound would pair with every body of the world, which in a
// large world's first step means more pairs than all later steps together; it
// is paired here by the box its members could reach instead, leaving out only
// pairs whose tests could give no contact. The contacts, their order and the
// sweep lists stay those of the two-pass sweep.
void World::sweepBoxes() {
    sortSweepList(0);
    overlapX.clear();
    overlapXY.clear();
    const std::vector<Body*>& byX = sweepLists[0];
    const std::size_t n = byX.size();
    std::size_t leading = 0;
    bool reaching = false;  // some leading body is paired by its reach
    while (leading < n && byX[leading]->extentMin.x <= -infiniteExtent) ++leading;
    if (leadingBoxes.size() < leading) leadingBoxes.resize(leading);
    for (std::size_t i = 0; i < leading; ++i) {
        Body* a = byX[i];
        std::pair<Vec2, Vec2>& box = leadingBoxes[i];
        box = {a->extentMin, a->extentMax};
        // Only a box unbounded all round can be a compound's that has not moved.
        if (a->extentMax.x < infiniteExtent || a->extentMin.y > -infiniteExtent || a->extentMax.y < infiniteExtent)
            continue;
        if (a->reachBeforeFirstMove(box.first, box.second)) reaching = true;
    }
    if (!reaching) leading = 0;  // the usual step: every body takes the plain sweep
    if (sweptBoxes.size() < n) sweptBoxes.resize(n);
    for (std::size_t i = 0; i < n; ++i) sweptBoxes[i] = {byX[i]->extentMin.x, byX[i]->extentMin.y, byX[i]->extentMax.y};
    for (std::size_t i = 0; i < n; ++i) {
        Body* a = byX[i];
        if (i < leading) {
            // Every pair with a leading body takes the full test on both axes,
            // with the reach of a compound that has not moved.
            const Vec2 low = leadingBoxes[i].first;
            const Vec2 high = leadingBoxes[i].second;
            for (std::size_t j = i + 1; j < n; ++j) {
                Body* b = byX[j];
                const bool leads = j < leading;
                const Vec2 bLow = leads ? leadingBoxes[j].first : b->extentMin;
                const Vec2 bHigh = leads ? leadingBoxes[j].second : b->extentMax;
                if (!leads && bLow.x > high.x) break;
                if (bLow.x <= high.x && low.x <= bHigh.x && bLow.y <= high.y && low.y <= bHigh.y)
                    overlapXY.add(BodyPair(a, b));
            }
            continue;
        }
        const double highX = a->extentMax.x;
        const double lowY = a->extentMin.y;
        const double highY = a->extentMax.y;
        for (std::size_t j = i + 1; j < n; ++j) {
            const SweptBox& b = sweptBoxes[j];
            if (b.lowX > highX) break;
            if (b.lowY <= highY && lowY <= b.highY) overlapXY.add(BodyPair(a, byX[j]));
        }
    }
    overlapXY.seal();
    sortSweepList(1);
}

// Sort and sweep on x, gathering overlapX, then on y, keeping in overlapXY the
// pairs that overlapX holds.
void World::sweepAxesLiterally() {
    sortSweepList(0);
    overlapX.clear();
    const std::vector<Body*>& byX = sweepLists[0];
    for (std::size_t i = 0; i < byX.size(); ++i) {
        Body* a = byX[i];
        const double high = a->extentMax.x;
        for (std::size_t j = i + 1; j < byX.size(); ++j) {
            Body* b = byX[j];
            if (b->extentMin.x > high) break;
            overlapX.add(BodyPair(a, b));
        }
    }
    overlapX.seal();

    sortSweepList(1);
    overlapXY.clear();
    const std::vector<Body*>& byY = sweepLists[1];
    for (std::size_t i = 0; i < byY.size(); ++i) {
        Body* a = byY[i];
        const double high = a->extentMax.y;
        for (std::size_t j = i + 1; j < byY.size(); ++j) {
            Body* b = byY[j];
            if (b->extentMin.y > high) break;
            const BodyPair pair(a, b);
            if (overlapX.contains(pair)) overlapXY.add(pair);
        }
    }
    overlapXY.seal();
}
