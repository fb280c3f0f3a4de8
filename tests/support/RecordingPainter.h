#pragma once

#include <string>
#include <vector>

#include "bodies/Vec2.h"
#include "draw/Colour.h"
#include "draw/Painter.h"

// A painter that records every call, so drawing can be checked without a display.
// Each call becomes one Call with its name and its numeric arguments in order
// (colours as red, green, blue, transparent; vectors as x, y).
class RecordingPainter : public Painter {
public:
    struct Call {
        std::string name;
        std::vector<double> args;
        std::string text;  // showText / showTextInField
    };
    std::vector<Call> calls;

    RecordingPainter() : Painter(0.0f, 400.0f, 100.0f, 1, -1) {}

    void clear() override { calls.push_back({"clear", {}, {}}); }
    void drawCircle(float x, float y, float r) override { calls.push_back({"drawCircle", {x, y, r}, {}}); }
    void drawLine(float x1, float y1, float x2, float y2) override {
        calls.push_back({"drawLine", {x1, y1, x2, y2}, {}});
    }
    void drawRectangle(float x, float y, float w, float h) override {
        calls.push_back({"drawRectangle", {x, y, w, h}, {}});
    }
    void drawCapsule(float x, float y, float h, float r, float a) override {
        calls.push_back({"drawCapsule", {x, y, h, r, a}, {}});
    }
    void setFillColour(Colour c) override { calls.push_back({"setFillColour", colourArgs(c), {}}); }
    void setLineColour(Colour c) override { calls.push_back({"setLineColour", colourArgs(c), {}}); }
    void drawArrow(float x1, float y1, float x2, float y2) override {
        calls.push_back({"drawArrow", {x1, y1, x2, y2}, {}});
    }
    void showText(const char* text) override { calls.push_back({"showText", {}, text}); }
    void showTextInField(const char* text, int field) override {
        calls.push_back({"showTextInField", {static_cast<double>(field)}, text});
    }
    void drawVector(const Vec2& o, const Vec2& v) override {
        calls.push_back({"drawVector", {o.x, o.y, v.x, v.y}, {}});
    }
    void drawRotation(const Vec2& c, double angle, double w) override {
        calls.push_back({"drawRotation", {c.x, c.y, angle, w}, {}});
    }

    // Number of recorded calls with this name.
    int count(const std::string& name) const {
        int n = 0;
        for (const Call& c : calls) n += c.name == name;
        return n;
    }

private:
    static std::vector<double> colourArgs(const Colour& c) {
        return {double(c.red), double(c.green), double(c.blue), c.transparent ? 1.0 : 0.0};
    }
};
