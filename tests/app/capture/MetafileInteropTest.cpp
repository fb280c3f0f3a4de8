// The capture file read by a program that shares no code with its writer:
// LibreOffice converts it to PNG, and the result must show the same bodies
// at the same places as the window's picture of the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "app/capture/MetafileDC.h"
#include "support/TempDirectory.h"
#include "app/window/DCPainter.h"
#include "world/DemoWorld.h"

namespace {

constexpr int width = 600;
constexpr int height = 400;

// Which pixels of a width × height window of an image carry ink. The light
// grey springs count; anti-aliasing fringes lighter than that do not.
class InkMask {
public:
    InkMask(const wxImage& image, int left, int top) : ink(width * height, false) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int ix = x + left;
                const int iy = y + top;
                if (ix < 0 || iy < 0 || ix >= image.GetWidth() || iy >= image.GetHeight()) continue;
                const int darkest = std::min({image.GetRed(ix, iy), image.GetGreen(ix, iy), image.GetBlue(ix, iy)});
                if (darkest < 225) {
                    ink[y * width + x] = true;
                    ++count;
                }
            }
        }
    }

    bool near(int x, int y, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && ink[ny * width + nx]) return true;
            }
        return false;
    }

    // Ink pixels here with no ink of other within radius pixels.
    int strays(const InkMask& other, int radius) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (ink[y * width + x] && !other.near(x, y, radius)) ++n;
        return n;
    }

    std::vector<bool> ink;
    int count = 0;
};

TEST(MetafileInteropTest, IndependentPlayerDrawsTheCaptureLikeTheWindow) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    DemoWorld world(12345);
    for (int i = 0; i < 150; ++i) world.step();
    DCPainter painter(0, height, 100.0f, nullptr);
    TempDirectory dir;

    wxBitmap windowPicture(width, height, 24);
    {
        wxMemoryDC dc(windowPicture);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        painter.setDC(&dc);
        world.draw(painter);
        painter.setDC(nullptr);
    }
    {
        MetafileDC dc((dir / "capture.wmf").string(), width, height, "");
        dc.Clear();
        painter.setDC(&dc);
        world.draw(painter);
        painter.setDC(nullptr);
        ASSERT_TRUE(dc.Close().has_value());
    }

    // A private profile keeps the run away from the user's settings and from
    // other runs at the same time.
    const std::string d = dir.path.string();
    const std::string command = "cd '" + d + "' && soffice -env:UserInstallation=file://" + d +
                                "/profile --headless --convert-to png --outdir '" + d + "/out' '" + d +
                                "/capture.wmf' >'" + d + "/soffice.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(dir / "soffice.log");
    const wxImage played((dir / "out" / "capture.png").string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(played.IsOk()) << readText(dir / "soffice.log");
    ASSERT_GE(played.GetWidth(), width);
    ASSERT_GE(played.GetHeight(), height);

    const InkMask expected(windowPicture.ConvertToImage(), 0, 0);
    ASSERT_GT(expected.count, 2000) << "the scene draws something";

    // The player puts the picture in the middle of a page at its natural
    // size; look for it within a few pixels of there.
    const int centreLeft = (played.GetWidth() - width) / 2;
    const int centreTop = (played.GetHeight() - height) / 2;
    int bestStrays = -1;
    int bestLeft = 0;
    int bestTop = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const InkMask mask(played, centreLeft + dx, centreTop + dy);
            const int strays = mask.strays(expected, 2) + expected.strays(mask, 2);
            if (bestStrays < 0 || strays < bestStrays) {
                bestStrays = strays;
                bestLeft = centreLeft + dx;
                bestTop = centreTop + dy;
            }
        }
    const InkMask actual(played, bestLeft, bestTop);
    EXPECT_LE(actual.strays(expected, 2), actual.count / 100) << "ink where the window has none";
    EXPECT_LE(expected.strays(actual, 2), expected.count / 100) << "window ink missing from the file";

    // The comparison is sharp enough to notice a picture 6 pixels off.
    const InkMask shifted(played, bestLeft + 6, bestTop);
    EXPECT_GT(expected.strays(shifted, 2), expected.count / 10);
}

}  // namespace
