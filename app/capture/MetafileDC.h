#pragma once

#include "app/capture/Metafile.h"

#include <wx/dc.h>

#include <optional>

class MetafileDCImpl;

// A device context that records what is drawn on it as a vector picture and
// writes it as a Windows Enhanced Metafile. The file is put in place by Close
// only when it is complete: until then, and after any failure, a file of the
// same name keeps its earlier contents.
//
// width and height: the picture frame in pixels; drawing coordinates are those
// pixels. GUI thread only.
class MetafileDC : public wxDC {
public:
    MetafileDC(const wxString& fileName, int width, int height, const wxString& description = wxString());

    // Ends the recording, writes the file and returns the picture; nothing when
    // the DC was never valid (IsOk false) or the file could not be written.
    // After Close the DC records nothing more and a further Close returns
    // nothing; MaxX and MaxY keep the extent of what was drawn.
    std::optional<Metafile> Close();
    // Why the file was not written: the errno of the failed file operation,
    // -1 for a failure that is not the file's; 0 while nothing has failed.
    int Error();

private:
    MetafileDCImpl* impl();
};
