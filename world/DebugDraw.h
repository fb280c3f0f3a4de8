#pragma once

#include <string>

class Painter;
class World;

// Which debug views to draw over the world's own picture. All off by default,
// so a picture drawn with the defaults is the plain one.
struct DebugViews {
    bool contacts = false;  // contact points and their normals
    bool forces = false;    // solved contact forces as arrows, length growing with the force
    bool boxes = false;     // the axis-aligned boxes the broad phase sorts, walls' half-planes aside
    bool springs = false;   // springs of compound bodies coloured by their stretch
    bool mouse = false;     // the held point, the mouse spring and the cursor while dragging
    bool sensors = false;   // each ball's touch-sensor arcs coloured by their readings

    bool any() const { return contacts || forces || boxes || springs || mouse || sensors; }
    bool operator==(const DebugViews&) const = default;

    // A comma-separated list of the names "contacts", "forces", "boxes",
    // "springs", "mouse" and "sensors", or "all". Returns the message of the first
    // problem ("" when the list is good); views is then left unchanged.
    static std::string parse(const std::string& list, DebugViews& views);
};

// Geometry of the debug views, in world units, so that tests and the drawing agree.
namespace debugDraw {
inline constexpr double pointRadius = 0.03;    // circle at a contact point
inline constexpr double normalLength = 0.2;    // line along a contact normal
inline constexpr double forceScale = 0.2;      // arrow length per unit of contact force
inline constexpr double maxForceLength = 1.0;  // longer arrows are cut to this
inline constexpr double cursorHalf = 0.05;     // half the arms of the cursor's cross
// Stretch (length / rest length - 1) at which a spring's colour is fully red
// (stretched) or fully blue (compressed); at rest it is green.
inline constexpr double fullStretch = 0.25;
// Gap between a ball's rim and its sensor arcs, and the chords drawn per full
// turn of an arc (an arc of a few sensors still looks round).
inline constexpr double sensorGap = 0.015;
inline constexpr int sensorChordsPerTurn = 48;
}  // namespace debugDraw

// Draws the chosen views of the world's current state through painter, after
// (on top of) the world's own picture. Contacts and forces are those of the
// last step. Leaves the painter's line and fill colours changed. Draws nothing
// when no view is chosen.
void drawDebugViews(const World& world, Painter& painter, const DebugViews& views);
