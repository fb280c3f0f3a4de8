#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>

class Metafile;
class wxDataObjectComposite;

// One captured picture offered on the clipboard in several formats at once,
// so that a program pasting it takes the richest format it understands: the
// metafile itself (under "image/emf" and "image/x-emf"), an SVG drawing
// ("image/svg+xml") and a bitmap (PNG, "image/png" on this port). Each part is
// optional; the formats offered are the parts set.
//
// GUI thread only: the clipboard belongs to the toolkit's main loop.
class ClipboardPicture {
public:
    // The names under which the metafile bytes are offered.
    static const std::vector<std::string>& metafileFormats();
    static const char* svgFormat() { return "image/svg+xml"; }

    void setMetafile(const Metafile& picture);
    void setBitmap(const wxBitmap& picture) { bitmap = picture; }
    void setSvg(std::string text) { svg = std::move(text); }

    bool empty() const { return metafile.empty() && !bitmap.IsOk() && svg.empty(); }

    // A data object carrying every part that is set; the caller owns it until
    // handing it to the clipboard. Null when nothing is set.
    wxDataObjectComposite* makeDataObject() const;

    // Every part as a clipboard format name and its bytes, in the order of
    // preference; the bitmap as PNG.
    std::vector<std::pair<std::string, std::vector<unsigned char>>> formats() const;

    // Replaces the clipboard's contents with the picture. False, with the
    // clipboard unchanged, when nothing is set or the clipboard cannot be opened.
    bool place() const;

private:
    std::vector<unsigned char> metafile;
    wxBitmap bitmap;
    std::string svg;
};
