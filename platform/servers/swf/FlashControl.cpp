// The control's methods. Every method that reads movie bytes or allocates runs behind the
// exception barrier; drawing goes through a picture of the bounds' size, copied into the
// device context's bitmap in its own row order and clipped to it.
#include "FlashControl.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

#include "MovieSource.h"
#include "comserver/ExceptionBarrier.h"

namespace {

// Null text becomes an empty string. Each wchar_t is lowered separately with towlower, so the
// comparison ignores case.
std::wstring Lower(const wchar_t* text) {
    std::wstring lower = text != nullptr ? text : L"";
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower;
}

HRESULT CopyOut(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The known spelling of `text` among `names` (any case), or null.
const wchar_t* Known(BSTR text, std::initializer_list<const wchar_t*> names) {
    // The stored spelling is returned, not the caller's text, so put_WMode(L"opaque") stores and
    // later reports L"Opaque".
    const std::wstring lower = Lower(text);
    for (const wchar_t* name : names)
        if (lower == Lower(name)) return name;
    return nullptr;
}

swf::Quality QualityOf(const std::wstring& name) {
    // Only these names lower the quality; "AutoHigh", "High", "Best" and anything else draw as
    // High.
    if (name == L"Low" || name == L"AutoLow") return swf::Quality::Low;
    if (name == L"Medium") return swf::Quality::Medium;
    return swf::Quality::High;
}

// Copies a top-down picture into a 32-bit DIB section at (left, top), clipped to it.
void CopyIntoBitmap(const std::vector<uint8_t>& picture, int width, int height, const DIBSECTION& section, LONG left,
                    LONG top) {
    const int bitmapWidth = section.dsBm.bmWidth, bitmapHeight = section.dsBm.bmHeight;
    // A positive biHeight means the DIB's rows run bottom-up, so picture row y goes to bitmap row
    // bitmapHeight-1-row.
    const bool bottomUp = section.dsBmih.biHeight > 0;
    auto* bits = static_cast<uint8_t*>(section.dsBm.bmBits);
    for (int y = 0; y < height; ++y) {
        const int64_t row = int64_t{top} + y;
        if (row < 0 || row >= bitmapHeight) continue;
        // The column range is the same for every row. For example, with left = -10, width = 100
        // and bitmapWidth = 50, columns 0..50 are copied from source column 10 onward.
        const int64_t firstColumn = std::max<int64_t>(left, 0);
        const int64_t lastColumn = std::min<int64_t>(int64_t{left} + width, bitmapWidth);
        // Returning instead of skipping is correct because the empty column range would be empty
        // for every row.
        if (firstColumn >= lastColumn) return;
        const int64_t bitmapRow = bottomUp ? bitmapHeight - 1 - row : row;
        // The bitmap's row pitch is taken as bitmapWidth*4, which fits 32-bit DIB rows; Draw only
        // calls this for 32 bits a pixel.
        std::memcpy(bits + bitmapRow * bitmapWidth * 4 + firstColumn * 4,
                    picture.data() + (size_t(y) * width + (firstColumn - left)) * 4,
                    static_cast<size_t>(lastColumn - firstColumn) * 4);
    }
}

}  // namespace

IUnknown* FlashControl::Create() {
    // Allocation failure gives null instead of throwing. The cast picks the IShockwaveFlash base
    // as the one IUnknown handed out.
    return static_cast<IShockwaveFlash*>(new (std::nothrow) FlashControl());
}

std::span<const peekora::InterfaceEntry<FlashControl>> FlashControl::Interfaces() {
    using peekora::CastTo;
    // IPersist and IOleWindow resolve through the derived interfaces that contain them.
    static constexpr peekora::InterfaceEntry<FlashControl> kTable[] = {
        {&IID_IShockwaveFlash, CastTo<FlashControl, IShockwaveFlash>},
        {&IID_IPersistStreamInit, CastTo<FlashControl, IPersistStreamInit>},
        {&IID_IPersist, CastTo<FlashControl, IPersistStreamInit>},
        {&IID_IOleInPlaceObject, CastTo<FlashControl, IOleInPlaceObject>},
        {&IID_IOleWindow, CastTo<FlashControl, IOleInPlaceObject>},
        {&IID_IViewObject, CastTo<FlashControl, IViewObject>},
    };
    return kTable;
}

HRESULT FlashControl::get_TotalFrames(long* frames) {
    if (frames == nullptr) return E_POINTER;
    *frames = movie_ ? movie_->TotalFrames() : 0;
    return S_OK;
}

HRESULT FlashControl::get_ScaleMode(int* mode) {
    if (mode == nullptr) return E_POINTER;
    *mode = scaleMode_;
    return S_OK;
}

HRESULT FlashControl::put_ScaleMode(int mode) {
    // Only 0..3 are accepted, which keeps the later cast to swf::ScaleMode in Draw within that
    // range.
    if (mode < 0 || mode > 3) return E_INVALIDARG;
    scaleMode_ = mode;
    return S_OK;
}

HRESULT FlashControl::get_Movie(BSTR* movie) {
    return peekora::CatchExceptions(L"get_Movie", nullptr, [&] { return CopyOut(moviePath_, movie); });
}

HRESULT FlashControl::put_Movie(BSTR movie) {
    return peekora::CatchExceptions(L"put_Movie", nullptr, [&]() -> HRESULT {
        // The old movie is dropped first and the path is stored before reading, so on failure
        // there is no movie while get_Movie still reports the new path.
        movie_.reset();
        moviePath_ = movie != nullptr ? movie : L"";
        std::vector<uint8_t> bytes;
        const HRESULT hr = swf::ReadMovieFile(moviePath_, &bytes);
        if (FAILED(hr)) return hr;
        movie_ = swf::Movie::Load(std::move(bytes));
        return movie_ ? S_OK : E_FAIL;
    });
}

HRESULT FlashControl::GotoFrame(long frame) {
    return peekora::CatchExceptions(L"GotoFrame", nullptr, [&]() -> HRESULT {
        if (!movie_) return E_UNEXPECTED;
        // Frames count from 0, so the valid range is [0, TotalFrames).
        if (frame < 0 || frame >= movie_->TotalFrames()) return E_INVALIDARG;
        return movie_->GotoFrame(static_cast<int32_t>(frame)) ? S_OK : E_FAIL;
    });
}

HRESULT FlashControl::get_FrameNum(long* frame) {
    if (frame == nullptr) return E_POINTER;
    *frame = movie_ ? movie_->CurrentFrame() : -1;
    return S_OK;
}

HRESULT FlashControl::get_WMode(BSTR* mode) {
    return peekora::CatchExceptions(L"get_WMode", nullptr, [&] { return CopyOut(windowMode_, mode); });
}

HRESULT FlashControl::put_WMode(BSTR mode) {
    const wchar_t* known = Known(mode, {L"Window", L"Opaque", L"Transparent", L"Direct", L"GPU"});
    // An unknown name leaves the current value as it was.
    if (known == nullptr) return E_INVALIDARG;
    windowMode_ = known;
    return S_OK;
}

HRESULT FlashControl::get_Menu(VARIANT_BOOL* menu) {
    if (menu == nullptr) return E_POINTER;
    *menu = menu_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT FlashControl::put_Menu(VARIANT_BOOL menu) {
    // Any nonzero value, not only VARIANT_TRUE, turns the menu on.
    menu_ = menu != VARIANT_FALSE;
    return S_OK;
}

HRESULT FlashControl::get_Quality2(BSTR* quality) {
    return peekora::CatchExceptions(L"get_Quality2", nullptr, [&] { return CopyOut(quality_, quality); });
}

HRESULT FlashControl::put_Quality2(BSTR quality) {
    const wchar_t* known = Known(quality, {L"Low", L"AutoLow", L"Medium", L"AutoHigh", L"High", L"Best"});
    if (known == nullptr) return E_INVALIDARG;
    quality_ = known;
    return S_OK;
}

HRESULT FlashControl::FlashVersion(long* version) {
    if (version == nullptr) return E_POINTER;
    *version = 11 << 16;
    return S_OK;
}

HRESULT FlashControl::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_ShockwaveFlash;
    return S_OK;
}

HRESULT FlashControl::IsDirty() {
    // Always S_FALSE, because nothing the control holds is written by Save.
    return S_FALSE;
}

HRESULT FlashControl::Load(IStream* stream) {
    return peekora::CatchExceptions(L"IPersistStreamInit::Load", nullptr, [&]() -> HRESULT {
        // Only the movie is replaced; moviePath_ and the properties are kept, and a failed read
        // leaves no movie.
        movie_.reset();
        std::vector<uint8_t> bytes;
        const HRESULT hr = swf::ReadMovieStream(stream, &bytes);
        if (FAILED(hr)) return hr;
        movie_ = swf::Movie::Load(std::move(bytes));
        return movie_ ? S_OK : E_FAIL;
    });
}

HRESULT FlashControl::Save(IStream*, BOOL) {
    return E_NOTIMPL;
}

HRESULT FlashControl::GetSizeMax(ULARGE_INTEGER*) {
    return E_NOTIMPL;
}

HRESULT FlashControl::InitNew() {
    // The properties keep their values; only the movie and its path are cleared.
    movie_.reset();
    moviePath_.clear();
    return S_OK;
}

HRESULT FlashControl::GetWindow(HWND* window) {
    if (window != nullptr) *window = nullptr;
    return E_FAIL;  // windowless
}

HRESULT FlashControl::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

HRESULT FlashControl::InPlaceDeactivate() {
    return S_OK;
}

HRESULT FlashControl::UIDeactivate() {
    return S_OK;
}

HRESULT FlashControl::SetObjectRects(LPCRECT position, LPCRECT) {
    if (position == nullptr) return E_POINTER;
    // Only the position is kept; the clip rectangle is ignored.
    position_ = *position;
    return S_OK;
}

HRESULT FlashControl::ReactivateAndUndo() {
    return E_NOTIMPL;
}

HRESULT FlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc, LPCRECTL bounds, LPCRECTL,
                           BOOL (*)(uintptr_t), uintptr_t) {
    return peekora::CatchExceptions(L"IViewObject::Draw", nullptr, [&]() -> HRESULT {
        // The checks run in order: aspect, arguments, movie, frame, bitmap, size. The first one
        // that fails decides the error.
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (drawDc == nullptr || bounds == nullptr) return E_INVALIDARG;
        if (!movie_) return OLE_E_BLANK;
        // A movie that has not moved to any frame yet is first sent to frame 0.
        if (movie_->CurrentFrame() < 0 && !movie_->GotoFrame(0)) return VIEW_E_DRAW;
        DIBSECTION section{};
        HGDIOBJ bitmap = GetCurrentObject(drawDc, OBJ_BITMAP);
        if (bitmap == nullptr || GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
            section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32) {
            return E_INVALIDARG;  // no 32-bit DIB section selected
        }
        const int64_t width = int64_t{bounds->right} - bounds->left, height = int64_t{bounds->bottom} - bounds->top;
        // The area is capped before allocating. For example, bounds of 640 by 480 give 307200
        // pixels, which is 1228800 bytes of picture.
        if (width <= 0 || height <= 0 || width * height > swf::kMaxDrawPixels) return E_INVALIDARG;
        std::vector<uint8_t> picture(static_cast<size_t>(width * height * 4));
        if (!movie_->Draw(picture.data(), static_cast<int>(width), static_cast<int>(height),
                          static_cast<int>(width * 4), static_cast<swf::ScaleMode>(scaleMode_), QualityOf(quality_))) {
            return VIEW_E_DRAW;
        }
        // The picture is placed at the bounds' origin in the bitmap's own coordinates and clipped
        // to it.
        CopyIntoBitmap(picture, static_cast<int>(width), static_cast<int>(height), section, bounds->left, bounds->top);
        return S_OK;
    });
}

HRESULT FlashControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) {
    return E_NOTIMPL;
}

HRESULT FlashControl::Freeze(DWORD, LONG, void*, DWORD*) {
    return E_NOTIMPL;
}

HRESULT FlashControl::Unfreeze(DWORD) {
    return E_NOTIMPL;
}

// No advise sink is kept, so view-change notifications are never sent.
HRESULT FlashControl::SetAdvise(DWORD, DWORD, IAdviseSink*) {
    return E_NOTIMPL;
}

HRESULT FlashControl::GetAdvise(DWORD*, DWORD*, IAdviseSink**) {
    return E_NOTIMPL;
}
