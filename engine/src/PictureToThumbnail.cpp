// Decode, scale, hand out: the cover picture route. No orientation and no quality gate apply.
#include "engine/PictureToThumbnail.h"

#include <algorithm>

#include "FaultGuard.h"
#include "engine/RequestBudget.h"
#include "platform/picture.h"

namespace {

// White with alpha 0: what shows through transparent parts of a cover.
constexpr uint32_t kCoverBackground = 0x00FFFFFF;

}  // namespace

bool ComputePictureThumbnailSize(uint32_t width, uint32_t height, uint32_t edge, PictureThumbnailSize* size) {
    if (width == 0 || height == 0) return false;
    const uint64_t s = edge;
    uint64_t w = 0;
    uint64_t h = 0;
    if (width > height) {
        w = s;
        h = static_cast<uint64_t>(height) * s / width;
    } else {
        w = static_cast<uint64_t>(width) * s / height;
        h = s;
    }
    size->width = static_cast<uint32_t>(std::max<uint64_t>(w, 1));
    size->height = static_cast<uint32_t>(std::max<uint64_t>(h, 1));
    return true;
}

HRESULT PictureToThumbnail(uint32_t edge, const uint8_t* data, size_t size, HBITMAP* bitmap) {
    if (!bitmap) return E_NOTIMPL;
    *bitmap = nullptr;
    if (!data || size == 0) return E_NOTIMPL;
    try {
        // The picture's bytes come from the file: its decode runs inside the fault guard like
        // every other FFmpeg call that parses file data.
        // Decoded no larger than the thumbnail needs where the codec can, and refused above the
        // request's pixel limit where it cannot.
        const peekora::DecodeLimits limits{edge, static_cast<uint64_t>(request_budget::kMaxDecodedPixels)};
        peekora::Picture picture;
        HRESULT decoded = E_FAIL;
        if (!Guarded(L"Access Violation exception while calling DecodePicture.",
                     [&] { decoded = peekora::DecodePicture(data, size, &picture, limits); })) {
            return E_NOTIMPL;
        }
        if (FAILED(decoded)) return E_NOTIMPL;
        PictureThumbnailSize target;
        if (!ComputePictureThumbnailSize(picture.width, picture.height, edge, &target)) return E_NOTIMPL;
        if (static_cast<uint64_t>(target.width) * target.height > peekora::kMaxPicturePixels) return E_NOTIMPL;
        peekora::Picture thumbnail;
        if (FAILED(peekora::ScalePicture(picture, target.width, target.height, &thumbnail))) return E_NOTIMPL;
        *bitmap = peekora::CreateBitmapFromPicture(thumbnail, kCoverBackground);
        return *bitmap ? S_OK : E_NOTIMPL;
    } catch (...) {
        return E_NOTIMPL;
    }
}
