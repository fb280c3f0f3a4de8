/*
 * Stores a world-to-device mapping and keeps the signed per-axis scales in step with scale, so
 * that setMapping() changes them together.
 */
#include "draw/Painter.h"

Painter::Painter(float originX, float originY, float scale, int xSign, int ySign)
    : originX(originX), originY(originY), scale(scale), xSign(xSign), ySign(ySign),
      scaleX(static_cast<float>(xSign) * scale), scaleY(static_cast<float>(ySign) * scale) {}

void Painter::setMapping(float newOriginX, float newOriginY, float newScale) {
    originX = newOriginX;
    originY = newOriginY;
    scale = newScale;
    // Scale 50 with ySign -1 gives scaleY -50.
    scaleX = static_cast<float>(xSign) * newScale;
    scaleY = static_cast<float>(ySign) * newScale;
}
