#pragma once

#include "draw/Colour.h"

class Painter;

// Base of everything that is drawn: holds the two colours it draws with.
class Drawable {
public:
    Colour lineColour;  // outlines
    Colour fillColour;  // interiors

    Drawable(Colour lineColour, Colour fillColour);
    virtual ~Drawable() = default;

    virtual void draw(Painter& painter) = 0;
    virtual void setLineColour(Colour colour);
    virtual void setFillColour(Colour colour);
};
