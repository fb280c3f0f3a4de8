#pragma once

#include <string>

#include "draw/Colour.h"
#include "draw/Painter.h"

// A painter that records a picture as an SVG document instead of drawing on a
// device. It maps world to pixels exactly as the window's painter does
// (truncation toward zero, the same capsule polygon, arrow and spiral), so the
// picture matches what the window shows: a white background of width × height
// pixels, outlines one pixel wide, the transparent colour as "none". Texts are
// not part of the picture; the last one for field 0 becomes the document title.
class SvgPainter : public Painter {
public:
    // The window uses origin (0, 400), scale 100 and a 600 × 400 picture.
    SvgPainter(int width, int height, int originX, int originY, float scale);

    void clear() override;
    void drawCircle(float x, float y, float radius) override;
    void drawLine(float x1, float y1, float x2, float y2) override;
    void drawRectangle(float x, float y, float width, float height) override;
    void drawCapsule(float x, float y, float halfLength, float radius, float angle) override;
    void setFillColour(Colour colour) override;
    void setLineColour(Colour colour) override;
    void drawArrow(float x1, float y1, float x2, float y2) override;
    void showText(const char* text) override;
    void showTextInField(const char* text, int field) override;
    void drawVector(const Vec2& origin, const Vec2& vector) override;
    void drawRotation(const Vec2& centre, double angle, double angularVelocity) override;

    // The complete document: XML declaration, the svg element with the
    // background and everything drawn since the last clear.
    std::string document() const;

    // Device pixel of a world point, as the window maps it.
    int deviceX(double x) const;
    int deviceY(double y) const;

private:
    int width;
    int height;
    Colour fillColour;
    Colour lineColour;
    std::string elements;  // drawn shapes, one per line
    std::string title;
    // Trigonometric constants of the capsule, arrow and spiral, in single
    // precision like the window's painter.
    float cos36;
    float sin36;
    float cos72;
    float sin72;
    float sin22_5;
    float cos22_5;

    void deviceLine(int x1, int y1, int x2, int y2);
    std::string style(bool filled) const;
};
