#include "world/World.h"

#include <algorithm>
#include <cmath>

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
    for (std::size_t i = 0; i < n; ++i)
        sweptBoxes[i] = {byX[i]->extentMin.x, byX[i]->extentMin.y, byX[i]->extentMax.y, byX[i]->extentMax.x};
    const bool banded = sweepBands(leading);
    for (std::size_t i = 0; i < (banded ? leading : n); ++i) {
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
        const double highX = sweptBoxes[i].highX;
        const double lowY = sweptBoxes[i].lowY;
        const double highY = sweptBoxes[i].highY;
        for (std::size_t j = i + 1; j < n; ++j) {
            const SweptBox& b = sweptBoxes[j];
            if (b.lowX > highX) break;
            if (b.lowY <= highY && lowY <= b.highY) overlapXY.add(BodyPair(a, byX[j]));
        }
    }
    overlapXY.seal();
    sortSweepList(1);
}

// The sweep on x of sweepBoxes for the bodies of list 0 from `from` on,
// band by band: y is cut into bands, each box is listed in every band its y
// interval reaches, and each band's boxes are swept on x as the whole list is.
// Two boxes whose closed y intervals overlap share a band, and a pair is kept
// only in the first band they share (the later of their first bands), so the
// pairs found are exactly the plain sweep's; the band of a y is a
// non-decreasing function of it, which is all that takes. In a large world a
// box then meets on x only the boxes of its own band instead of every box of
// its strip from bottom to top, which grows with the world's height.
//
// False, with nothing gathered, where the plain sweep does as well (few
// bodies, a short world) or where the argument does not hold: a box with a
// coordinate that is not a number (list 0 is then not surely sorted) or with
// its y corners crossed.
bool World::sweepBands(std::size_t from) {
    sweptBands_ = 0;
    constexpr std::size_t fewest = 64;  // bodies below which the plain sweep is as cheap
    constexpr double fewestBands = 96.0;
    constexpr int mostBands = 4096;
    constexpr int bandsKeptFor = 16;    // steps between two measures of the world
    const std::vector<Body*>& byX = sweepLists[0];
    const std::size_t n = byX.size();
    if (n < from + fewest) return false;
    // The bands span the bounded boxes, with the height of an average one;
    // whatever lies beyond falls into the first or the last band. Any
    // bands would give the same pairs, so they are measured anew only every
    // few steps, while the world changes little: a step that keeps to the
    // plain sweep then costs nothing here.
    if (bandAge_ == 0) {
        double bottom = infiniteExtent;
        double top = -infiniteExtent;
        double heights = 0.0;
        std::size_t bounded = 0;
        for (std::size_t i = from; i < n; ++i) {
            const SweptBox& b = sweptBoxes[i];
            if (b.lowY > -infiniteExtent && b.highY < infiniteExtent && b.lowY <= b.highY) {
                bottom = std::min(bottom, b.lowY);
                top = std::max(top, b.highY);
                heights += b.highY - b.lowY;
                ++bounded;
            }
        }
        // Cutting costs some hundred instructions a box; it pays where a
        // box's strip on x holds more boxes than that saves, in a world some
        // hundred boxes tall (below that, the plain sweep costs fewer
        // instructions, if more mispredicted branches).
        const double height = bounded >= fewest ? heights / static_cast<double>(bounded) : 0.0;
        const double span = height > 0.0 && top > bottom ? (top - bottom) / height : 0.0;
        bandCount_ = span >= fewestBands ? static_cast<int>(std::min(span, static_cast<double>(mostBands))) : 0;
        bandBottom_ = bottom;
        bandPerUnit_ = bandCount_ > 0 ? static_cast<double>(bandCount_) / (top - bottom) : 0.0;
    }
    bandAge_ = (bandAge_ + 1) % bandsKeptFor;
    if (bandCount_ == 0) return false;
    const int bands = bandCount_;
    const double bottom = bandBottom_;
    const double perUnit = bandPerUnit_;
    // Truncation is the floor for the positive values it is left to, and
    // costs no call.
    const double lastBand = static_cast<double>(bands - 1);
    const auto bandOf = [&](double y) {
        const double t = (y - bottom) * perUnit;  // ±inf for the unbounded boxes
        if (!(t > 0.0)) return 0;
        if (t >= lastBand) return bands - 1;
        return static_cast<int>(t);
    };

    // A counting sort of the boxes by band, each band in list order.
    const std::size_t count = n - from;
    if (bandRange.size() < 2 * count) bandRange.resize(2 * count);
    bandStart.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const SweptBox& b = sweptBoxes[from + i];
        if (!(b.lowY <= b.highY) || std::isnan(b.lowX) || std::isnan(b.highX)) return false;
        const int first = bandOf(b.lowY);
        const int last = bandOf(b.highY);
        bandRange[2 * i] = first;
        bandRange[2 * i + 1] = last;
        for (int t = first; t <= last; ++t) ++bandStart[static_cast<std::size_t>(t) + 1];
    }
    for (int t = 0; t < bands; ++t)
        bandStart[static_cast<std::size_t>(t) + 1] += bandStart[static_cast<std::size_t>(t)];
    const std::size_t entries = static_cast<std::size_t>(bandStart[static_cast<std::size_t>(bands)]);
    if (bandBoxes.size() < entries) bandBoxes.resize(entries);
    for (std::size_t i = 0; i < count; ++i) {
        const SweptBox& b = sweptBoxes[from + i];
        const BandBox box{b.lowX, b.highX, b.lowY, b.highY, static_cast<int>(from + i), bandRange[2 * i]};
        for (int t = bandRange[2 * i]; t <= bandRange[2 * i + 1]; ++t) {
            // bandStart[t] serves as band t's fill point; it ends at band t + 1's start.
            bandBoxes[static_cast<std::size_t>(bandStart[static_cast<std::size_t>(t)]++)] = box;
        }
    }
    for (int t = bands; t > 0; --t)
        bandStart[static_cast<std::size_t>(t)] = bandStart[static_cast<std::size_t>(t) - 1];
    bandStart[0] = 0;

    for (int t = 0; t < bands; ++t) {
        const std::size_t end = static_cast<std::size_t>(bandStart[static_cast<std::size_t>(t) + 1]);
        for (std::size_t p = static_cast<std::size_t>(bandStart[static_cast<std::size_t>(t)]); p < end; ++p) {
            const BandBox& a = bandBoxes[p];
            for (std::size_t q = p + 1; q < end; ++q) {
                const BandBox& b = bandBoxes[q];
                if (b.lowX > a.highX) break;
                if (b.lowY <= a.highY && a.lowY <= b.highY && std::max(a.firstBand, b.firstBand) == t)
                    overlapXY.add(BodyPair(byX[static_cast<std::size_t>(a.body)], byX[static_cast<std::size_t>(b.body)]));
            }
        }
    }
    sweptBands_ = bands;
    return true;
}

// Sort and sweep on x, gathering overlapX, then on y, keeping in overlapXY the
// pairs that overlapX holds.
void World::sweepAxesLiterally() {
    sweptBands_ = 0;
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
