/*
 * Stores the colours that derived classes draw with; the setters only assign, repainting nothing.
 */
#include "bodies/Drawable.h"

Drawable::Drawable(Colour lineColour, Colour fillColour)
    : lineColour(lineColour), fillColour(fillColour) {}

void Drawable::setLineColour(Colour colour) { lineColour = colour; }

void Drawable::setFillColour(Colour colour) { fillColour = colour; }
