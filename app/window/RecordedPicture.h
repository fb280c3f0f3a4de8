#pragma once

#include <string>
#include <vector>

#include "draw/Colour.h"
#include "draw/Painter.h"

// The painter calls of one picture, kept so that they can be made again on
// another painter later. The window records the world's drawing while it holds
// the simulation lock, which takes microseconds, and paints the picture after
// letting the lock go, so the steps wait for the recording only, never for the
// toolkit's drawing.
class RecordedPicture : public Painter {
public:
    RecordedPicture();

    // Forgets the calls kept and takes over target's mapping (origin, scale,
    // directions), so that the drawing code sees what target would show it.
    void restart(const Painter& target);
    // Makes the calls kept, in their order, on target.
    void replay(Painter& target) const;
    bool empty() const { return calls.empty(); }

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

private:
    enum class Kind { clear, circle, line, rectangle, capsule, fill, stroke, arrow, text, fieldText, vector, rotation };
    struct Call {
        Kind kind;
        double a[5];    // the call's numbers, in its parameter order
        int index;      // colours: into colours; texts: into texts
        int field;      // fieldText only
    };

    void add(Kind kind, std::initializer_list<double> numbers, int index = 0, int field = 0);

    std::vector<Call> calls;  // capacity kept from picture to picture
    std::vector<Colour> colours;
    std::vector<std::string> texts;
};
