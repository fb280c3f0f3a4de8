/*
 * Turns the parts that are set into clipboard content by two routes. place goes through
 * makeDataObject, whose toolkit objects serve pastes while the program runs; formats yields plain
 * names and bytes, the shape clipboardKeeper::handOver takes. Both walk metafile, SVG, bitmap in
 * that order, so a part added to one belongs in the other too.
 */
#include "app/capture/ClipboardPicture.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "app/capture/Metafile.h"

namespace {

wxCustomDataObject* customData(const char* format, const void* data, std::size_t size) {
    auto* object = new wxCustomDataObject(wxDataFormat(format));
    // SetData copies the bytes, so the object stays valid after the picture changes or goes.
    object->SetData(size, data);
    return object;
}

}  // namespace

const std::vector<std::string>& ClipboardPicture::metafileFormats() {
    static const std::vector<std::string> formats{"image/emf", "image/x-emf"};
    return formats;
}

void ClipboardPicture::setMetafile(const Metafile& picture) {
    metafile.assign(picture.bytes().begin(), picture.bytes().end());
}

wxDataObjectComposite* ClipboardPicture::makeDataObject() const {
    if (empty()) return nullptr;
    auto* composite = new wxDataObjectComposite;
    // The first part added is the preferred format.
    if (!metafile.empty()) {
        // The same bytes go out under each name, since programs differ in which one they ask for.
        for (const std::string& format : metafileFormats())
            composite->Add(customData(format.c_str(), metafile.data(), metafile.size()));
    }
    if (!svg.empty()) composite->Add(customData(svgFormat(), svg.data(), svg.size()));
    if (bitmap.IsOk()) {
        // This port offers bitmaps as PNG and encodes them when the data object
        // is made, which needs the PNG handler registered with the toolkit.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        // The composite owns its parts and deletes them with itself.
        composite->Add(new wxBitmapDataObject(bitmap));
    }
    return composite;
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> ClipboardPicture::formats() const {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> parts;
    if (!metafile.empty()) {
        for (const std::string& format : metafileFormats()) parts.emplace_back(format, metafile);
    }
    if (!svg.empty()) parts.emplace_back(svgFormat(), std::vector<unsigned char>(svg.begin(), svg.end()));
    if (bitmap.IsOk()) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxMemoryOutputStream stream;
        // A failed encoding drops only the PNG; the parts already gathered are still returned.
        if (bitmap.ConvertToImage().SaveFile(stream, wxBITMAP_TYPE_PNG)) {
            std::vector<unsigned char> png(stream.GetLength());
            stream.CopyTo(png.data(), png.size());
            parts.emplace_back("image/png", std::move(png));
        }
    }
    return parts;
}

bool ClipboardPicture::place() const {
    wxDataObjectComposite* data = makeDataObject();
    if (!data) return false;
    // Closes the clipboard on every return path once opened.
    wxClipboardLocker locker;
    if (!locker) {
        // Ownership has not passed yet, so the object is still ours to delete.
        delete data;
        return false;
    }
    // The clipboard takes ownership whether or not it accepts the data.
    return wxTheClipboard->SetData(data);
}
