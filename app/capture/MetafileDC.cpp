/*
 * Forwards each call to the MetafileDCImpl that the constructor creates; the wxDC base owns it, so
 * the cast in impl() always finds that type.
 */
#include "app/capture/MetafileDC.h"

#include "app/capture/MetafileDCImpl.h"

MetafileDC::MetafileDC(const wxString& fileName, int width, int height, const wxString& description)
    : wxDC(new MetafileDCImpl(this, fileName, width, height, description)) {}

std::optional<Metafile> MetafileDC::Close() {
    return impl()->close();
}

int MetafileDC::Error() {
    return impl()->error();
}

MetafileDCImpl* MetafileDC::impl() {
    return static_cast<MetafileDCImpl*>(GetImpl());
}
