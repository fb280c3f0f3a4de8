// The "Capture" command, and the captured picture kept on the clipboard when
// the window closes.
#include "app/window/KorvanMainFrame.h"

#include <wx/clipbrd.h>
#include <wx/utils.h>

#include "app/capture/ClipboardKeeper.h"
#include "app/capture/ClipboardPicture.h"
#include "app/capture/PictureCapture.h"
#include "app/window/DCPainter.h"

void KorvanMainFrame::restorePainterTarget() {
    if (painter) painter->setDC(&backBufferDC);
}

void KorvanMainFrame::onCapture(wxCommandEvent&) {
    // The picture of the world as it stands after the step under way, if any.
    betweenSteps(
        [this] {
            CaptureReport report = capturePicture(*this);
            showMessage(wxString::FromUTF8(report.message()));
            if (report.picture) offeredPicture = std::move(report.picture);
        },
        "Capture waits for the step under way");
}

void KorvanMainFrame::keepClipboardPicture() {
    if (!offeredPicture || clipboardKeeperProgram.empty()) return;
#ifdef __WXGTK__
    // The toolkit forgets its offer when another program takes the clipboard;
    // what that program copied must not be replaced.
    if (!wxTheClipboard->GTKGetDataObject(wxTheClipboard->GTKGetClipboardAtom())) return;
    if (wxGetDisplayInfo().type == wxDisplayX11) {
        clipboardKeeper::handOver(offeredPicture->formats(), clipboardKeeperProgram);
        return;
    }
#endif
    // Elsewhere the desktop's clipboard manager, if any, takes a copy.
    wxTheClipboard->Flush();
}
