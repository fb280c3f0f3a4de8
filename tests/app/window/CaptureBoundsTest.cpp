// A capture of the window as it is shown, however far the world's bodies lie
// beyond the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TempDirectory.h"
#include "app/EventPump.h"
#include "app/capture/ClipboardPicture.h"
#include "app/capture/PictureCapture.h"
#include "app/window/Commands.h"
#include "app/window/KorvanMainFrame.h"
#include "draw/Painter.h"
#include "draw/ViewMapping.h"
#include "world/Simulation.h"

namespace {

// Bodies near the picture and a million units away on every side.
class FarBodies : public Simulation {
public:
    void step() override { ++stepCount; }
    void draw(Painter& painter) override {
        Simulation::draw(painter);
        painter.drawCircle(3.0f, 2.0f, 0.5f);
        // At 100 pixels per unit these circles lie 100 million pixels out, far more than a bitmap
        // stretched to hold everything drawn could cover.
        for (float x : {-1.0e6f, 1.0e6f})
            for (float y : {-1.0e6f, 1.0e6f}) painter.drawCircle(x, y, 1.0f);
    }
};

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<unsigned char>& png) {
    // PNG stores numbers with the highest byte first. The cast comes before the shift because a
    // byte of 128 or more, promoted to int, would overflow when shifted by 24.
    const auto word = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
               std::uint32_t(png[at + 3]);
    };
    // The 8-byte signature and the first chunk's 4-byte length and 4-byte type put the width at
    // byte 16 and the height at 20. The data must hold at least 24 bytes, as the indexing is
    // unchecked.
    return {word(16), word(20)};
}

TEST(CaptureBounds, AtTheLargestZoomWithFarBodiesTheBitmapIsThePicturesSize) {
    FarBodies simulation;
    auto* frame = new KorvanMainFrame("Tok World", &simulation, 600, 400, 100);
    frame->Show(true);
    frame->startSimulation();
    frame->selectSpeed(idStepByStep);
    pumpEventsFor(100);
    // Wheel notches over the picture's middle until the scale stops growing.
    for (int i = 0; i < 60; ++i) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetPosition(wxPoint(300, 200));
        wheel.m_wheelRotation = 120;
        wheel.m_wheelDelta = 120;
        wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        wheel.SetEventObject(frame);
        frame->ProcessWindowEvent(wheel);
    }
    ASSERT_DOUBLE_EQ(frame->viewMapping().scale(), ViewMapping::maxScale);

    TempDirectory dir;
    const std::filesystem::path home = std::filesystem::current_path();
    // capturePicture takes no path, so whatever it writes relative to the working directory lands
    // in the temporary one. The old directory is restored before the checks, since a failed ASSERT
    // returns at once.
    std::filesystem::current_path(dir.path);
    const CaptureReport report = capturePicture(*frame);
    std::filesystem::current_path(home);
    EXPECT_EQ(report.fileError, 0) << report.message();
    ASSERT_TRUE(report.picture) << "nothing offered on the clipboard: " << report.message();
    bool png = false;
    for (const auto& [format, bytes] : report.picture->formats()) {
        if (format != "image/png") continue;
        png = true;
        const auto [width, height] = pngSize(bytes);
        EXPECT_GE(width, std::uint32_t(frame->getPictureWidth()));
        EXPECT_LE(width, std::uint32_t(frame->getPictureWidth() + 10));
        EXPECT_GE(height, std::uint32_t(frame->getPictureHeight()));
        EXPECT_LE(height, std::uint32_t(frame->getPictureHeight() + 10));
    }
    EXPECT_TRUE(png) << "no bitmap on the clipboard";
    // The frame goes before the simulation it was given a pointer to.
    delete frame;
}

}  // namespace
