/*
 * Tries four places around the main window, moves each onto the screen and scores it by the area
 * it covers.
 */
#include "app/window/WindowPlacement.h"

#include <algorithm>

long overlapArea(const ScreenRect& a, const ScreenRect& b) {
    const long across = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long down = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    // Both signs are checked because two negative gaps, such as -2 and -3, would multiply to a
    // positive area.
    return across > 0 && down > 0 ? across * down : 0;
}

ScreenRect placeBeside(const ScreenRect& main, int width, int height, const ScreenRect& screen, int gap) {
    const int w = std::clamp(width, 1, std::max(screen.width, 1));
    const int h = std::clamp(height, 1, std::max(screen.height, 1));
    const ScreenRect candidates[] = {
        {main.right() + gap, main.y, w, h},   // right
        {main.x - gap - w, main.y, w, h},     // left
        {main.x, main.bottom() + gap, w, h},  // below
        {main.x, main.y - gap - h, w, h},     // above
    };
    ScreenRect best;
    long bestOverlap = -1;
    for (ScreenRect place : candidates) {
        place.x = std::clamp(place.x, screen.x, screen.right() - w);
        place.y = std::clamp(place.y, screen.y, screen.bottom() - h);
        // Measured after the move, which can push a place back over main.
        const long covered = overlapArea(place, main);
        if (covered == 0) return place;
        // The -1 lets the first candidate in; the strict comparison keeps the earlier one on ties.
        if (bestOverlap < 0 || covered < bestOverlap) {
            best = place;
            bestOverlap = covered;
        }
    }
    return best;
}
