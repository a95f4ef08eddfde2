// GDI calls over the runtime's objects: 32-bit DIB sections and memory device contexts.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "gdi/GdiObjects.h"

using peekora::gdi::GdiObjects;

namespace {

// These limits are checked in 64-bit arithmetic so that width * height * 4 cannot overflow. For
// example, 32767 * 32767 * 4 exceeds kMaxBytes, so the byte cap is what refuses large squares.
constexpr int64_t kMaxSide = 32767;
// At 32 bpp, 16384 x 16384 is exactly kMaxBytes and is accepted, while 16384 x 16385 is refused.
constexpr int64_t kMaxBytes = int64_t{1} << 30;

}  // namespace

extern "C" {

// Linux: only 32 bpp BI_RGB is made, and no section (file mapping) may be given.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // The caller's pointer is cleared first, so every failure path leaves it null.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int64_t width = h.biWidth;
    // A negative biHeight marks top-down rows, and only its magnitude sizes the buffer. Widening
    // before negating avoids overflow on the most negative LONG.
    const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height * 4 > kMaxBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The lock is held from the dc check through AddBitmap, so validation and registration happen
    // together with respect to the other GDI calls here.
    std::lock_guard lock(GdiObjects::Instance().Mutex());
    // The dc is optional. A non-null one must be a live memory DC, but it is otherwise unused.
    if (dc && !GdiObjects::Instance().IsDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // calloc returns zeroed pixels and checks that count * size does not overflow.
    void* pixels = std::calloc(static_cast<size_t>(width * height), 4);
    auto* bitmap = pixels ? new (std::nothrow) HBITMAP__ : nullptr;
    if (!bitmap) {
        std::free(pixels);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The signed height is kept, so GetObjectW can report the row order in a DIBSECTION header.
    bitmap->width = h.biWidth;
    bitmap->height = h.biHeight;
    bitmap->bits = pixels;
    // Inserting into the table can throw on allocation. Both allocations are then released and the
    // call fails.
    try {
        GdiObjects::Instance().AddBitmap(bitmap);
    } catch (...) {
        std::free(pixels);
        delete bitmap;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The pixel pointer is handed out only after the bitmap is registered.
    if (bits) *bits = pixels;
    return bitmap;
}

// Linux: only bitmaps are described; the height is reported positive whatever the row order,
// except in a DIBSECTION's header.
int GetObjectW(HANDLE object, int size, void* out) {
    std::lock_guard lock(GdiObjects::Instance().Mutex());
    // The stock bitmap counts as a bitmap here as well.
    if (!object || !GdiObjects::Instance().IsBitmap(object)) return 0;
    // With no output buffer, the size of a BITMAP is returned whatever size says.
    if (!out) return sizeof(BITMAP);
    const auto* described = static_cast<const HBITMAP__*>(object);
    // The stock bitmap always takes the BITMAP form below. Rows of a 32 bpp section have no
    // padding, so the stride is width * 4.
    if (size >= static_cast<int>(sizeof(DIBSECTION)) && !described->stock) {
        DIBSECTION section{};
        section.dsBm = BITMAP{0, described->width, described->height < 0 ? -described->height : described->height,
                              described->width * 4, 1, described->bitsPixel, described->bits};
        section.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        section.dsBmih.biWidth = described->width;
        section.dsBmih.biHeight = described->height;
        section.dsBmih.biPlanes = 1;
        section.dsBmih.biBitCount = described->bitsPixel;
        section.dsBmih.biCompression = BI_RGB;
        std::memcpy(out, &section, sizeof section);
        return sizeof(DIBSECTION);
    }
    // A buffer too small for a BITMAP gives 0 and nothing is written.
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const auto* bitmap = static_cast<const HBITMAP__*>(object);
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height < 0 ? -bitmap->height : bitmap->height;
    // The stock bitmap is 1x1 at 1 bpp, and BITMAP rows are padded to a WORD, giving a stride of
    // 2.
    bm.bmWidthBytes = bitmap->stock ? 2 : bitmap->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = bitmap->bitsPixel;
    bm.bmBits = bitmap->bits;
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
}

BOOL DeleteObject(HGDIOBJ object) {
    auto& objects = GdiObjects::Instance();
    HBITMAP bitmap = nullptr;
    {
        std::lock_guard lock(objects.Mutex());
        if (!object || !objects.IsBitmap(object)) return FALSE;
        bitmap = static_cast<HBITMAP>(object);
        // Deleting a stock object reports success but releases nothing.
        if (bitmap->stock) return TRUE;          // stock objects are never freed
        // A bitmap still selected into a DC cannot be deleted; select another object out of that
        // DC first.
        if (bitmap->selectedInto) return FALSE;  // still selected into a device context
        objects.RemoveBitmap(bitmap);
    }
    // The bitmap is already out of the table, so no other call can reach it, and it is freed
    // outside the lock.
    std::free(bitmap->bits);
    bitmap->magic = 0;
    delete bitmap;
    return TRUE;
}

BOOL GdiFlush() {
    // These calls queue no drawing, so there is nothing to flush.
    return TRUE;
}

HDC CreateCompatibleDC(HDC dc) {
    auto& objects = GdiObjects::Instance();
    std::lock_guard lock(objects.Mutex());
    // A non-null but unknown dc fails without setting an error code.
    if (dc && !objects.IsDc(dc)) return nullptr;
    auto* created = new (std::nothrow) HDC__;
    if (!created) return nullptr;
    // A new DC holds the stock bitmap. Its selectedInto is never set, so the stock bitmap may sit
    // in many DCs at once.
    created->selected = objects.StockBitmap();
    try {
        objects.AddDc(created);
    } catch (...) {
        delete created;
        return nullptr;
    }
    return created;
}

// Only bitmaps can be selected; a bitmap is in at most one device context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto& objects = GdiObjects::Instance();
    std::lock_guard lock(objects.Mutex());
    if (!dc || !objects.IsDc(dc) || !object || !objects.IsBitmap(object)) return nullptr;
    auto* bitmap = static_cast<HBITMAP>(object);
    HBITMAP previous = dc->selected;
    // Selecting the bitmap already in the DC changes nothing and returns it.
    if (bitmap == previous) return previous;
    // A bitmap held by another DC is refused with nullptr.
    if (!bitmap->stock && bitmap->selectedInto) return nullptr;
    // The outgoing bitmap is released so it can be deleted or selected elsewhere. The returned
    // previous object is what a caller puts back before DeleteDC.
    if (previous && !previous->stock) previous->selectedInto = nullptr;
    if (!bitmap->stock) bitmap->selectedInto = dc;
    dc->selected = bitmap;
    return previous;
}

BOOL DeleteDC(HDC dc) {
    auto& objects = GdiObjects::Instance();
    {
        std::lock_guard lock(objects.Mutex());
        if (!dc || !objects.IsDc(dc)) return FALSE;
        // The DC's bitmap is released, so a later DeleteObject on it succeeds.
        if (dc->selected && !dc->selected->stock) dc->selected->selectedInto = nullptr;
        objects.RemoveDc(dc);
    }
    dc->magic = 0;
    delete dc;
    return TRUE;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    auto& objects = GdiObjects::Instance();
    std::lock_guard lock(objects.Mutex());
    // Only OBJ_BITMAP is answered; any other type gives nullptr.
    if (type != OBJ_BITMAP || !dc || !objects.IsDc(dc)) return nullptr;
    return dc->selected;
}

}  // extern "C"

namespace peekora {

int LiveBitmapCount() {
    // This counts non-stock bitmaps created and not yet deleted. The counter is atomic, so it is
    // read without the lock.
    return gdi::GdiObjects::Instance().LiveBitmaps();
}

}  // namespace peekora
