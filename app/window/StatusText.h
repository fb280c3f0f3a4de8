#pragma once

#include <functional>
#include <string>

// Texts for the status bar's fields, which a narrow window may not give the
// room a text needs. Toolkit-free: the width of a text comes from measure,
// in the same unit as the widths (pixels in the window).

// text as it fits in width. A text too long for it gives way in its path
// only (the first word that begins with "/", or with a quote and "/", up to
// a following ": ", a quote or the end): whole folders go from the path's left, behind "…", until the text
// fits or only the file's name is left. What happened, the numbers and the
// file's name stay whole. A text without a path comes back unchanged; one
// that does not fit even with the file's name alone comes back with the
// name alone, and the field cuts what is left over.
std::string fitMessageToWidth(const std::string& text, int width,
                              const std::function<int(const std::string&)>& measure);

// A text as wide as text with one more digit: every digit as "0", and one
// "0" more after the last. A field sized for it does not cut text when its
// number gains a digit, even before the field is sized again.
std::string roomForNextDigit(const std::string& text);
