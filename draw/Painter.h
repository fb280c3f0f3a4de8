#pragma once

class Colour;
class Vec2;

// Everything that is drawn goes through this interface, in world coordinates
// (world units, y up, angles in radians counter-clockwise). Implementations map
// world to device coordinates with the fixed origin and per-axis scale below.
class Painter {
public:
    float originX;  // device x of world x = 0
    float originY;  // device y of world y = 0
    float scale;    // pixels per world unit, unsigned
    int xSign;      // +1 or -1: direction of device x relative to world x
    int ySign;      // +1 or -1: direction of device y relative to world y
    float scaleX;   // xSign * scale
    float scaleY;   // ySign * scale

    Painter(float originX, float originY, float scale, int xSign, int ySign);
    virtual ~Painter() = default;

    // A new origin and scale, for a view that zooms and pans; the axis
    // directions stay as constructed.
    void setMapping(float originX, float originY, float scale);

    virtual void clear() = 0;
    virtual void drawCircle(float x, float y, float radius) = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2) = 0;
    virtual void drawRectangle(float x, float y, float width, float height) = 0;
    virtual void drawCapsule(float x, float y, float halfLength, float radius, float angle) = 0;
    virtual void setFillColour(Colour colour) = 0;
    virtual void setLineColour(Colour colour) = 0;
    virtual void drawArrow(float x1, float y1, float x2, float y2) = 0;
    virtual void showText(const char* text) = 0;
    virtual void showTextInField(const char* text, int field) = 0;
    virtual void drawVector(const Vec2& origin, const Vec2& vector) = 0;
    virtual void drawRotation(const Vec2& centre, double angle, double angularVelocity) = 0;
};
