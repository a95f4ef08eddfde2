// The shared bitmap object.
#include "SharedBitmap.h"

#include <utility>

namespace thumbcache {

// The table lists only ISharedBitmap, so that is the one interface this object answers for by its
// own entries.
std::span<const peekora::InterfaceEntry<SharedBitmap>> SharedBitmap::Interfaces() {
    static constexpr peekora::InterfaceEntry<SharedBitmap> kTable[] = {
        {&IID_ISharedBitmap, peekora::CastTo<SharedBitmap, ISharedBitmap>}};
    return kTable;
}

SharedBitmap::~SharedBitmap() {
    // After Detach the handle is null, so a bitmap handed to a caller is never deleted here.
    if (bitmap_) DeleteObject(bitmap_);
}

HRESULT SharedBitmap::GetSharedBitmap(HBITMAP* bitmap) {
    if (bitmap == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *bitmap = bitmap_;
    // An empty object still writes null to the out pointer, then fails with E_FAIL.
    return bitmap_ ? S_OK : E_FAIL;
}

HRESULT SharedBitmap::GetSize(SIZE* size) {
    if (size == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    BITMAP bm{};
    // A short GetObjectW result means the handle is not a bitmap; a top-down bitmap's negative
    // height is reported as positive.
    if (!bitmap_ || GetObjectW(bitmap_, sizeof bm, &bm) < static_cast<int>(sizeof bm)) return E_FAIL;
    *size = SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
    return S_OK;
}

HRESULT SharedBitmap::GetFormat(WTS_ALPHATYPE* alpha) {
    if (alpha == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *alpha = alpha_;
    return S_OK;
}

HRESULT SharedBitmap::InitializeBitmap(HBITMAP bitmap, WTS_ALPHATYPE alpha) {
    if (bitmap == nullptr) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // The same handle given again is kept rather than deleted.
    if (bitmap_ && bitmap_ != bitmap) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    alpha_ = alpha;
    return S_OK;
}

HRESULT SharedBitmap::Detach(HBITMAP* bitmap) {
    if (bitmap == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *bitmap = std::exchange(bitmap_, nullptr);
    // The object is now empty, so a second Detach gets null and E_FAIL.
    return *bitmap ? S_OK : E_FAIL;
}

}  // namespace thumbcache
