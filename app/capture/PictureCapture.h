#pragma once

#include <memory>
#include <string>

class CaptureSource;
class ClipboardPicture;

// What a capture did, for the person who asked for it.
struct CaptureReport {
    std::string path;       // the file the capture was for, absolute
    int fileError = 0;      // 0: the file was written; else the errno of the failure, -1 unknown
    bool onClipboard = false;
    std::shared_ptr<const ClipboardPicture> picture;  // what was offered; null when nothing was

    // One line for the status bar: where the picture went, or why it did not.
    std::string message() const;
};

// GUI thread: records the source's current picture as a vector drawing in the
// file "capture.wmf" in the working directory and puts a copy on the clipboard.
// Takes the source's simulation lock while it draws, and gives the source's
// painter its own target again before it returns. When the file cannot be
// written, the clipboard is left as it was.
CaptureReport capturePicture(CaptureSource& source);
