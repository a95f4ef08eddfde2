// A thumbnail for KDE's thumbnail worker: registry lookup, the shell client's request, and the
// bitmap's pixels copied out top-down.
#include "KdeRequest.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/Identifiers.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "platform/unique.h"
#include "shellclient/Adornment.h"
#include "shellclient/HandlerLookup.h"
#include "shellclient/ThumbnailRequest.h"

namespace peekora {
namespace {

bool IsPeekoraHandler(const CLSID& clsid) {
    return std::any_of(std::begin(kHandlers), std::end(kHandlers),
                       [&](const HandlerIdentity& handler) { return handler.classId == clsid; });
}

// The bitmap's pixels, top row first in either row order; false for anything but a 32-bit DIB.
bool CopyPixels(HBITMAP bitmap, KdePicture* picture) {
    Picture read;
    if (!PictureFromBitmap(bitmap, &read)) return false;
    picture->width = read.width;
    picture->height = read.height;
    picture->bgra = std::move(read.bgra);
    return true;
}

}  // namespace

KdeOutcome MakeKdeThumbnail(const std::string& path, unsigned edge, KdePicture* picture) {
    *picture = KdePicture{};
    const std::wstring extension = FromUtf8(std::filesystem::path(path).extension().string());
    const HandlerLookup found = FindThumbnailHandler(extension);
    if (found.registryError != ERROR_SUCCESS) return KdeOutcome::kRegistryUnreadable;
    if (!found.handler || !IsPeekoraHandler(*found.handler)) return KdeOutcome::kNotAssociated;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    UniqueHBitmap bitmap;
    // The shell's protocol stops at 256 pixels; larger pictures (HiDPI screens) come from the
    // path protocol, made from the frame's own pixels.
    const unsigned size = std::clamp(edge, 1u, kKdeMaxEdge);
    const RequestProtocol protocol = size > 256 ? RequestProtocol::Path : DefaultProtocol();
    const HRESULT hr = RequestThumbnail(*found.handler, protocol, FromUtf8(path), size, bitmap.Put());
    // The border and type icon this user chose; a picture they cannot be drawn on stays plain.
    if (SUCCEEDED(hr)) {
        HBITMAP adorned = bitmap.Get();
        if (SUCCEEDED(AdornBitmap(ReadAdornment(extension), &adorned)) && adorned != bitmap.Get()) {
            bitmap.Release();
            bitmap.Reset(adorned);
        }
    }
    const bool made = SUCCEEDED(hr) && CopyPixels(bitmap.Get(), picture);
    bitmap.Reset();
    // The worker lives on between requests: handler libraries no object holds any more go, as
    // they do when peekora-shell ends.
    CoFreeUnusedLibraries();
    CoUninitialize();
    return made ? KdeOutcome::kMade : KdeOutcome::kNoPicture;
}

}  // namespace peekora
