#include "app/capture/PictureCapture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include "app/capture/CaptureSource.h"
#include "app/capture/ClipboardPicture.h"
#include "app/capture/MetafileDC.h"

namespace {

const char* const captureFileName = "capture.wmf";

// Margin in pixels added to the drawn extent for the clipboard picture.
constexpr int clipboardMargin = 10;

// Points the painter back at the source's own target on every way out of the
// locked section, so it never keeps a device context that is about to be
// destroyed.
class PainterTargetRestorer {
public:
    explicit PainterTargetRestorer(CaptureSource& source) : source(source) {}
    ~PainterTargetRestorer() { source.restorePainterTarget(); }
    PainterTargetRestorer(const PainterTargetRestorer&) = delete;
    PainterTargetRestorer& operator=(const PainterTargetRestorer&) = delete;

private:
    CaptureSource& source;
};

// The same drawing as the window's, on a white bitmap of the given size.
wxBitmap renderBitmap(CaptureSource& source, int width, int height) {
    wxBitmap bitmap(width, height, 24);
    if (!bitmap.IsOk()) return bitmap;
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    source.drawSimulation(dc);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The same drawing as SVG text, or an empty string when the scratch file for
// the toolkit's SVG writer cannot be made.
std::string renderSvg(CaptureSource& source, int width, int height) {
    const wxString path = wxFileName::CreateTempFileName("tokcapture");
    if (path.empty()) return {};
    {
        wxSVGFileDC dc(path, width, height, 96.0);
        if (dc.IsOk()) {
            dc.SetBackground(*wxWHITE_BRUSH);
            source.drawSimulation(dc);
        }
    }
    std::string text;
    wxFFile file(path, "rb");
    wxString content;
    if (file.IsOpened() && file.ReadAll(&content, wxConvUTF8)) text = content.utf8_string();
    file.Close();
    wxRemoveFile(path);
    return text;
}

}  // namespace

std::string CaptureReport::message() const {
    if (fileError != 0) {
        const std::string cause = fileError > 0 ? std::strerror(fileError) : "the picture could not be made";
        return "Capture failed: " + path + ": " + cause;
    }
    // A status field too narrow for the whole line keeps both ends: what
    // happened first, then the file or the cause.
    return std::string(onClipboard ? "Copied and saved to " : "Saved (clipboard busy) to ") + path;
}

CaptureReport capturePicture(CaptureSource& source) {
    CaptureReport report;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(captureFileName, error);
    report.path = error ? captureFileName : file.lexically_normal().string();
    auto offer = std::make_shared<ClipboardPicture>();
    {
        std::lock_guard<SimulationLock> guard(source.simulationLock());
        PainterTargetRestorer restorer(source);

        std::optional<Metafile> picture;
        int maxX = 0;
        int maxY = 0;
        {
            MetafileDC dc(captureFileName, source.getPictureWidth(), source.getPictureHeight(), "");
            source.drawSimulation(dc);
            picture = dc.Close();
            maxX = dc.MaxX();
            maxY = dc.MaxY();
            report.fileError = dc.Error();
        }
        if (!picture) {
            if (report.fileError == 0) report.fileError = -1;
            return report;
        }

        // The clipboard picture covers what was drawn plus a margin, but
        // never more than the picture shown: zoomed in, the drawing reaches
        // far beyond it (bodies a million units away at 10,000 pixels a
        // unit), and a bitmap of that extent would take gigabytes.
        const int width = std::clamp(maxX, 0, source.getPictureWidth()) + clipboardMargin;
        const int height = std::clamp(maxY, 0, source.getPictureHeight()) + clipboardMargin;
        offer->setMetafile(*picture);
        offer->setBitmap(renderBitmap(source, width, height));
        offer->setSvg(renderSvg(source, width, height));
    }
    // Outside the lock: the clipboard may run the toolkit's event loop, and a
    // render waiting there for the lock would never get it.
    report.onClipboard = offer->place();
    if (report.onClipboard) report.picture = std::move(offer);
    return report;
}
