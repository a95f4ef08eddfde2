// Both protocols end in MakeDesktopThumbnail; this file holds what the shell expects of each
// call around it (pointer checks, sizes, the asynchronous-extraction answer).
#include "DesktopExtractor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "DesktopThumbnail.h"
#include "platform/systemextractors.h"
#include "comserver/ExceptionBarrier.h"
#include "platform/fileapi.h"
#include "platform/unique.h"

namespace peekora::thumbnailers {
namespace {

// The largest thumbnail the desktop's thumbnail folders hold.
constexpr UINT kMaxEdge = 1024;

// Each COM method below runs its body through CatchExceptions, passing the method's name and the
// server's reportException hook; the HRESULT that call returns is the method's answer.
template <typename Body>
HRESULT Guard(const wchar_t* where, Body&& body) {
    return CatchExceptions(where, ThisComServer().reportException, std::forward<Body>(body));
}

}  // namespace

// Each IID maps to the base that answers it. IPersist is answered through IPersistFile, and
// IExtractImage through IExtractImage2, because each is the base of the other interface and has no
// separate base in this class.
std::span<const InterfaceEntry<DesktopExtractor>> DesktopExtractor::Interfaces() {
    static constexpr InterfaceEntry<DesktopExtractor> kInterfaces[] = {
        {&IID_IThumbnailProvider, CastTo<DesktopExtractor, IThumbnailProvider>},
        {&IID_IInitializeWithItem, CastTo<DesktopExtractor, IInitializeWithItem>},
        {&IID_IPersistFile, CastTo<DesktopExtractor, IPersistFile>},
        {&IID_IPersist, CastTo<DesktopExtractor, IPersistFile>},
        {&IID_IExtractImage, CastTo<DesktopExtractor, IExtractImage2>},
        {&IID_IExtractImage2, CastTo<DesktopExtractor, IExtractImage2>},
    };
    return kInterfaces;
}

// The object is handed out as its IThumbnailProvider base, which gives it a single IUnknown
// identity among its inherited ones. With nothrow, a failed allocation returns null instead of
// throwing.
IUnknown* DesktopExtractor::Create() {
    return static_cast<IThumbnailProvider*>(new (std::nothrow) DesktopExtractor);
}

// The path is taken only once: a second call, even with another item, fails with
// ERROR_ALREADY_INITIALIZED. The mode is ignored.
HRESULT DesktopExtractor::Initialize(IShellItem* item, DWORD /*mode*/) {
    return Guard(L"IInitializeWithItem::Initialize", [&]() -> HRESULT {
        if (item == nullptr) return E_POINTER;
        if (!location_.empty()) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        LPWSTR path = nullptr;
        const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (FAILED(hr)) return hr;
        if (path == nullptr) return E_FAIL;
        // The shell's string is owned here, so it is released on every return below; location_
        // takes its own copy first.
        const UniqueCoTaskMem owner(path);
        if (path[0] == L'\0') return E_INVALIDARG;
        location_ = path;
        return S_OK;
    });
}

// The outputs are reset only after the pointer check, so every later failure leaves null and
// WTSAT_UNKNOWN. A cx of 2048 is clamped to 1024, and alpha becomes ARGB only when a bitmap was
// made.
HRESULT DesktopExtractor::GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
    return Guard(L"IThumbnailProvider::GetThumbnail", [&]() -> HRESULT {
        if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
        *bitmap = nullptr;
        *alpha = WTSAT_UNKNOWN;
        // Neither Initialize nor Load has run yet.
        if (location_.empty()) return E_UNEXPECTED;
        if (cx == 0) return E_INVALIDARG;
        const HRESULT hr = MakeDesktopThumbnail(NativePath(location_), std::min(cx, kMaxEdge), bitmap);
        if (SUCCEEDED(hr)) *alpha = WTSAT_ARGB;
        return hr;
    });
}

// No Guard is needed because nothing here can throw. The class reported is the system extractor
// class, whichever protocol created the object.
HRESULT DesktopExtractor::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = kSystemMediaExtractorClass;
    return S_OK;
}

// Nothing is ever saved, so the object is never dirty.
HRESULT DesktopExtractor::IsDirty() {
    return S_FALSE;
}

// Unlike Initialize, Load may be called again, and each call replaces the earlier path. The name
// is stored as given; whether the file exists is only checked later.
HRESULT DesktopExtractor::Load(LPCOLESTR fileName, DWORD /*mode*/) {
    return Guard(L"IPersistFile::Load", [&]() -> HRESULT {
        if (fileName == nullptr) return E_POINTER;
        if (fileName[0] == L'\0') return E_INVALIDARG;
        location_ = fileName;
        return S_OK;
    });
}

HRESULT DesktopExtractor::Save(LPCOLESTR /*fileName*/, BOOL /*remember*/) {
    return E_NOTIMPL;
}

HRESULT DesktopExtractor::SaveCompleted(LPCOLESTR /*fileName*/) {
    return E_NOTIMPL;
}

// The caller frees the copy, so it is allocated with CoTaskMemAlloc. The size counts the
// terminator: a 10-character path takes 11 wchar_t.
HRESULT DesktopExtractor::GetCurFile(LPOLESTR* fileName) {
    return Guard(L"IPersistFile::GetCurFile", [&]() -> HRESULT {
        if (fileName == nullptr) return E_POINTER;
        *fileName = nullptr;
        if (location_.empty()) return E_FAIL;
        const size_t bytes = (location_.size() + 1) * sizeof(wchar_t);
        auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (copy == nullptr) return E_OUTOFMEMORY;
        std::wmemcpy(copy, location_.c_str(), location_.size() + 1);
        *fileName = copy;
        return S_OK;
    });
}

// Besides filling the buffer, this records the edge that Extract uses, so it must run before
// Extract. The edge is the box's shorter side, capped at 1024: a 256 x 96 box gives 96, and a 2000
// x 3000 box gives 1024.
HRESULT DesktopExtractor::GetLocation(LPWSTR pathBuffer, DWORD chars, DWORD* priority, const SIZE* size,
                                      DWORD /*colorDepth*/, DWORD* flags) {
    return Guard(L"IExtractImage::GetLocation", [&]() -> HRESULT {
        if (pathBuffer == nullptr || size == nullptr) return E_POINTER;
        if (size->cx <= 0 || size->cy <= 0) return E_INVALIDARG;
        if (location_.empty()) return E_UNEXPECTED;
        // With chars 0, nothing is written, not even a terminator.
        if (chars > 0) {
            // A location longer than the buffer is cut so that the terminator still fits.
            const size_t copied = std::min<size_t>(location_.size(), chars - 1);
            std::copy_n(location_.data(), copied, pathBuffer);
            pathBuffer[copied] = L'\0';
        }
        if (priority != nullptr) *priority = IEIT_PRIORITY_NORMAL;
        // The picture must fit the box the shell gave.
        edge_ = static_cast<UINT>(std::min<LONG>(std::min(size->cx, size->cy), kMaxEdge));
        // IEIFLAG_CACHE is added to the caller's flags. A caller asking for asynchronous
        // extraction gets E_PENDING and calls Extract later; edge_ is already set by then.
        if (flags == nullptr) return S_OK;
        const DWORD requested = *flags;
        *flags = requested | IEIFLAG_CACHE;
        return (requested & IEIFLAG_ASYNC) != 0 ? E_PENDING : S_OK;
    });
}

HRESULT DesktopExtractor::Extract(HBITMAP* bitmap) {
    return Guard(L"IExtractImage::Extract", [&]() -> HRESULT {
        if (bitmap == nullptr) return E_POINTER;
        *bitmap = nullptr;
        // Without GetLocation there is neither a size nor, perhaps, a file.
        if (location_.empty() || edge_ == 0) return E_UNEXPECTED;
        return MakeDesktopThumbnail(NativePath(location_), edge_, bitmap);
    });
}

// The file's modification time, with its nanoseconds, is converted from the Unix epoch to a
// FILETIME. A missing file, or an object that was never given a path, gives E_FAIL.
HRESULT DesktopExtractor::GetDateStamp(FILETIME* stamp) {
    return Guard(L"IExtractImage2::GetDateStamp", [&]() -> HRESULT {
        if (stamp == nullptr) return E_POINTER;
        struct stat facts {};
        if (location_.empty() || stat(NativePath(location_).c_str(), &facts) != 0) return E_FAIL;
        *stamp = Int64ToFileTime(UnixTimeToFileTime(facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec));
        return S_OK;
    });
}

}  // namespace peekora::thumbnailers
