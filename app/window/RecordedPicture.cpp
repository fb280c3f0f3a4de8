/*
 * Stores drawing as data: the override for a painter call packs its numbers into a Call through
 * add, and replay turns the list back into calls. Colours and texts sit in lists of their own, and
 * a Call holds only their index, so the three lists must be emptied together. A recording begins
 * with restart, takes the drawing, and can then be replayed more than once, because replay changes
 * nothing here.
 */
#include "app/window/RecordedPicture.h"

#include <algorithm>

#include "bodies/Vec2.h"

// This mapping holds only until restart copies a target's.
RecordedPicture::RecordedPicture() : Painter(0.0f, 0.0f, 1.0f, 1, -1) {}

void RecordedPicture::restart(const Painter& target) {
    originX = target.originX;
    originY = target.originY;
    scale = target.scale;
    xSign = target.xSign;
    ySign = target.ySign;
    scaleX = target.scaleX;
    scaleY = target.scaleY;
    calls.clear();
    colours.clear();
    texts.clear();
}

void RecordedPicture::add(Kind kind, std::initializer_list<double> numbers, int index, int field) {
    Call call{kind, {}, index, field};
    // The array has room for five numbers, as many as drawCapsule passes; a call with more needs a
    // larger one.
    std::copy(numbers.begin(), numbers.end(), call.a);
    calls.push_back(call);
}

void RecordedPicture::clear() { add(Kind::clear, {}); }

void RecordedPicture::drawCircle(float x, float y, float radius) { add(Kind::circle, {x, y, radius}); }

void RecordedPicture::drawLine(float x1, float y1, float x2, float y2) {
    add(Kind::line, {x1, y1, x2, y2});
}

void RecordedPicture::drawRectangle(float x, float y, float width, float height) {
    add(Kind::rectangle, {x, y, width, height});
}

void RecordedPicture::drawCapsule(float x, float y, float halfLength, float radius, float angle) {
    add(Kind::capsule, {x, y, halfLength, radius, angle});
}

void RecordedPicture::setFillColour(Colour colour) {
    colours.push_back(colour);
    // The colour was just appended, so its index is the size less one: 0 for the first, 1 for the
    // second.
    add(Kind::fill, {}, static_cast<int>(colours.size() - 1));
}

void RecordedPicture::setLineColour(Colour colour) {
    colours.push_back(colour);
    add(Kind::stroke, {}, static_cast<int>(colours.size() - 1));
}

void RecordedPicture::drawArrow(float x1, float y1, float x2, float y2) {
    add(Kind::arrow, {x1, y1, x2, y2});
}

void RecordedPicture::showText(const char* text) {
    // The characters are copied, so the caller may reuse its buffer before the replay; text must
    // not be null.
    texts.emplace_back(text);
    add(Kind::text, {}, static_cast<int>(texts.size() - 1));
}

void RecordedPicture::showTextInField(const char* text, int field) {
    texts.emplace_back(text);
    add(Kind::fieldText, {}, static_cast<int>(texts.size() - 1), field);
}

void RecordedPicture::drawVector(const Vec2& origin, const Vec2& vector) {
    add(Kind::vector, {origin.x, origin.y, vector.x, vector.y});
}

void RecordedPicture::drawRotation(const Vec2& centre, double angle, double angularVelocity) {
    add(Kind::rotation, {centre.x, centre.y, angle, angularVelocity});
}

// target must be a painter other than this one: recording into calls during the loop would
// invalidate its iterator.
void RecordedPicture::replay(Painter& target) const {
    // The float parameters were widened from floats when kept, so narrowing
    // them again gives the very values the drawing code passed.
    const auto f = [](double v) { return static_cast<float>(v); };
    for (const Call& c : calls) {
        const double* a = c.a;
        // A kind without a case here would be recorded but silently left out of the replay.
        switch (c.kind) {
            case Kind::clear: target.clear(); break;
            case Kind::circle: target.drawCircle(f(a[0]), f(a[1]), f(a[2])); break;
            case Kind::line: target.drawLine(f(a[0]), f(a[1]), f(a[2]), f(a[3])); break;
            case Kind::rectangle: target.drawRectangle(f(a[0]), f(a[1]), f(a[2]), f(a[3])); break;
            case Kind::capsule: target.drawCapsule(f(a[0]), f(a[1]), f(a[2]), f(a[3]), f(a[4])); break;
            case Kind::fill: target.setFillColour(colours[static_cast<std::size_t>(c.index)]); break;
            case Kind::stroke: target.setLineColour(colours[static_cast<std::size_t>(c.index)]); break;
            case Kind::arrow: target.drawArrow(f(a[0]), f(a[1]), f(a[2]), f(a[3])); break;
            case Kind::text: target.showText(texts[static_cast<std::size_t>(c.index)].c_str()); break;
            case Kind::fieldText:
                target.showTextInField(texts[static_cast<std::size_t>(c.index)].c_str(), c.field);
                break;
            case Kind::vector: target.drawVector(Vec2(a[0], a[1]), Vec2(a[2], a[3])); break;
            // The angle and angular velocity came in as doubles, so they skip the narrowing.
            case Kind::rotation: target.drawRotation(Vec2(a[0], a[1]), a[2], a[3]); break;
        }
    }
}
