// The handler object: both thumbnail protocols of the shell over one source, with the
// second-level cache in front of the subclass's ProcessThumbnail on the IThumbnailProvider path.
#include "engine/ThumbnailProvider.h"

#include <algorithm>
#include <new>

#include "ExceptionBarrier.h"
#include "L2Cache.h"
#include "engine/ComServer.h"
#include "engine/FileExtension.h"
#include "engine/Log.h"
#include "platform/fileapi.h"
#include "platform/unique.h"

namespace {

// GetThumbnail caps the requested size at this edge: a request for 512 gives an edge of 256, while
// 96 stays 96.
constexpr UINT kMaxThumbnailEdge = 256;
// GetLocation caps the asked width at this edge: a width of 2000 gives 1024.
constexpr LONG kMaxExtractEdge = 1024;

// Releases the request's source however the request ends.
class SourceRelease {
public:
    // Holds a reference to the provider's own member, so the reset in the destructor clears the
    // provider's source rather than a copy.
    explicit SourceRelease(std::unique_ptr<MediaSource>& source) : source_(source) {}
    ~SourceRelease() { source_.reset(); }
    SourceRelease(const SourceRelease&) = delete;
    SourceRelease& operator=(const SourceRelease&) = delete;

private:
    std::unique_ptr<MediaSource>& source_;
};

}  // namespace

// failedFormat_ is the printf-style format that FinishProcessing logs with the integer result code
// when processing fails.
ThumbnailProvider::ThumbnailProvider(REFCLSID clsid, const wchar_t* failedFormat)
    : classId(clsid), failedFormat_(failedFormat) {}

ThumbnailProvider::~ThumbnailProvider() {
    ReleaseSource();
}

void ThumbnailProvider::ReleaseSource() {
    source.reset();
}

void ThumbnailProvider::LoadSettings() {
    // Settings come from the registry view chosen by the server, and the returned flag switches
    // debug logging on or off.
    const bool debug = ReadEngineSettings(ThisServer().registryView, &settings);
    SetDebugSwitch(debug);
}

std::span<const peekora::InterfaceEntry<ThumbnailProvider>> ThumbnailProvider::Interfaces() {
    using peekora::CastTo;
    // IExtractImage and IExtractImage2 both map to the IExtractImage2 base, so either request gets
    // the same pointer; IExtractImage2 extends IExtractImage.
    static constexpr peekora::InterfaceEntry<ThumbnailProvider> kInterfaces[] = {
        {&IID_IThumbnailProvider, CastTo<ThumbnailProvider, IThumbnailProvider>},
        {&IID_IInitializeWithStream, CastTo<ThumbnailProvider, IInitializeWithStream>},
        {&IID_IInitializeWithItem, CastTo<ThumbnailProvider, IInitializeWithItem>},
        {&IID_IPersistFile, CastTo<ThumbnailProvider, IPersistFile>},
        {&IID_IExtractImage, CastTo<ThumbnailProvider, IExtractImage2>},
        {&IID_IExtractImage2, CastTo<ThumbnailProvider, IExtractImage2>},
    };
    return kInterfaces;
}

HRESULT ThumbnailProvider::Initialize(IStream* stream, DWORD /*mode*/) {
    return CatchComExceptions(L"IInitializeWithStream::Initialize", [&]() -> HRESULT {
        // Only an object with no live source can be initialized; GetThumbnail and Extract clear
        // the source when they end.
        if (source) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        if (stream == nullptr) return E_POINTER;
        ComPtr<IStream> shellStream;
        // QueryInterface adds a reference of our own, so the shell's stream stays alive for as
        // long as the MediaSource holds it.
        HRESULT hr = stream->QueryInterface(IID_IStream, shellStream.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
        source = std::make_unique<MediaSource>(std::move(shellStream));

        STATSTG stat = {};
        // The name, size and times from Stat make up the cache key.
        hr = source->Stream()->Stat(&stat, STATFLAG_DEFAULT);
        if (FAILED(hr)) return hr;
        const bool named = stat.pwcsName != nullptr && stat.pwcsName[0] != L'\0';
        if (stat.pwcsName != nullptr) {
            if (named) location = stat.pwcsName;
            // With STATFLAG_DEFAULT the caller owns the returned name and must free it, even when
            // it is empty.
            CoTaskMemFree(stat.pwcsName);
        }
        if (named) {
            LogMessage(L"Shell location: %ls", location.c_str());
        } else {
            // A format hint names no file: many different files share it, so it keys no cache row.
            GuessLocation(source->Stream(), location);
            LogMessage(L"Guessed location: %ls", location.c_str());
        }
        // Only a stream that names a file gets a cache key; a guessed hint never reaches the L2
        // cache.
        cacheKeyKnown = named;
        fileSize = stat.cbSize.QuadPart;
        modificationTime = peekora::FileTimeToInt64(stat.mtime);
        creationTime = peekora::FileTimeToInt64(stat.ctime);
        LoadSettings();
        return S_OK;
    });
}

HRESULT ThumbnailProvider::Initialize(IShellItem* item, DWORD /*mode*/) {
    return CatchComExceptions(L"IInitializeWithItem::Initialize", [&]() -> HRESULT {
        if (source) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        if (item == nullptr) return E_POINTER;
        ComPtr<IShellItem> shellItem;
        HRESULT hr = item->QueryInterface(IID_IShellItem, shellItem.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
        LPWSTR path = nullptr;
        // Items that have no file-system path fail here, and that failure is returned as is.
        hr = shellItem->GetDisplayName(SIGDN_FILESYSPATH, &path);
        if (FAILED(hr)) return hr;
        if (path == nullptr) return E_FAIL;
        location = path;
        CoTaskMemFree(path);
        LogMessage(L"Item location: %ls", location.c_str());

        // The item reports no size or times; the file system gives them, so that a changed file
        // does not meet the row of its former content in the cache.
        WIN32_FILE_ATTRIBUTE_DATA attributes = {};
        // When the attributes cannot be read, the cache is skipped but the thumbnail is still
        // made.
        cacheKeyKnown = GetFileAttributesExW(location.c_str(), GetFileExInfoStandard, &attributes) != 0;
        if (cacheKeyKnown) {
            // The two 32-bit halves are joined: a high part of 1 and a low part of 5 give
            // 4294967301.
            fileSize = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
            creationTime = peekora::FileTimeToInt64(attributes.ftCreationTime);
            modificationTime = peekora::FileTimeToInt64(attributes.ftLastWriteTime);
        }

        // Adopt takes the returned reference without adding one; a null stream is reported as
        // E_OUTOFMEMORY.
        ComPtr<IStream> fileStream = ComPtr<IStream>::Adopt(CreateFile2ShellStream(location));
        if (!fileStream) return E_OUTOFMEMORY;
        source = std::make_unique<MediaSource>(std::move(fileStream));
        LoadSettings();
        return S_OK;
    });
}

HRESULT ThumbnailProvider::GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
    return CatchComExceptions(L"IThumbnailProvider::GetThumbnail", [&]() -> HRESULT {
        if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
        *bitmap = nullptr;
        // The guard is set up before the size check, so every return from here on, E_INVALIDARG
        // and exceptions included, drops the source; a later GetThumbnail then finds nothing to
        // read, and a new Initialize is accepted again.
        SourceRelease release(source);
        if (cx == 0) return E_INVALIDARG;
        edge = std::min(cx, kMaxThumbnailEdge);
        LogMessage(L"Requested thumb size: %i, Chosen: %i", static_cast<int>(cx), static_cast<int>(edge));

        // ForceUpdateL2Cache skips only the lookup; the fresh bitmap is still handed to Store
        // below.
        if (cacheKeyKnown && !settings.ForceUpdateL2Cache) {
            L2Cache cache;
            // A cache that cannot be opened is logged and treated as a miss.
            if (cache.Open()) {
                *bitmap = cache.Lookup(location, edge, fileSize, creationTime, modificationTime);
            } else {
                LogMessage(L"Can't open thumb L2 cache: %ls", cache.ErrorText().c_str());
            }
        }
        // On a hit, ProcessThumbnail never runs, so the source is never read.
        if (*bitmap != nullptr) {
            *alpha = WTSAT_ARGB;
            return S_OK;
        }

        // ProcessThumbnail gives S_OK only with a bitmap in hand; every other outcome comes back
        // as a failure.
        const HRESULT hr = ProcessThumbnail(bitmap);
        if (FAILED(hr)) return hr;
        if (cacheKeyKnown) {
            // The folder is created only on the store path; a lookup never creates it.
            L2Cache::CreateFolder();
            L2Cache cache;
            if (cache.Open()) {
                cache.Store(*bitmap, location, edge, fileSize, creationTime, modificationTime);
            } else {
                LogMessage(L"Can't open thumb L2 cache: %ls", cache.ErrorText().c_str());
            }
        }
        *alpha = WTSAT_ARGB;
        return hr;
    });
}

HRESULT ThumbnailProvider::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = classId;
    return S_OK;
}

HRESULT ThumbnailProvider::IsDirty() {
    return E_NOTIMPL;
}

HRESULT ThumbnailProvider::Load(LPCOLESTR fileName, DWORD /*mode*/) {
    return CatchComExceptions(L"IPersistFile::Load", [&]() -> HRESULT {
        if (fileName == nullptr) return E_POINTER;
        location = fileName;
        // A bare path brings no size or times, so this object never uses the L2 cache; Extract
        // later opens the file itself.
        cacheKeyKnown = false;
        LogMessage(L"Load for %ls.", location.c_str());
        return S_OK;
    });
}

HRESULT ThumbnailProvider::Save(LPCOLESTR /*fileName*/, BOOL /*remember*/) {
    return E_NOTIMPL;
}

HRESULT ThumbnailProvider::SaveCompleted(LPCOLESTR /*fileName*/) {
    return E_NOTIMPL;
}

HRESULT ThumbnailProvider::GetCurFile(LPOLESTR* /*fileName*/) {
    return E_NOTIMPL;
}

HRESULT ThumbnailProvider::GetLocation(LPWSTR pathBuffer, DWORD chars, DWORD* priority, const SIZE* size,
                                       DWORD /*colorDepth*/, DWORD* flags) {
    return CatchComExceptions(L"IExtractImage::GetLocation", [&]() -> HRESULT {
        if (pathBuffer == nullptr || size == nullptr) return E_POINTER;
        if (size->cx <= 0) return E_INVALIDARG;
        // With a zero-length buffer, nothing is written to it.
        if (chars > 0) {
            // A location longer than the buffer is cut so that the terminator still fits.
            const size_t copied = std::min<size_t>(location.size(), chars - 1);
            std::copy_n(location.data(), copied, pathBuffer);
            pathBuffer[copied] = L'\0';
        }
        if (priority != nullptr) *priority = IEIT_PRIORITY_NORMAL;
        // The edge is kept for the Extract call that follows.
        edge = static_cast<uint32_t>(std::min(size->cx, kMaxExtractEdge));
        LogMessage(L"GetLocation for %ls with size = %i.", location.c_str(), static_cast<int>(size->cx));
        if (flags == nullptr) return S_OK;
        // IEIFLAG_CACHE is added to whatever the caller passed; when IEIFLAG_ASYNC was asked,
        // E_PENDING tells the caller to call Extract later.
        const DWORD requested = *flags;
        *flags = requested | IEIFLAG_CACHE;
        return (requested & IEIFLAG_ASYNC) != 0 ? E_PENDING : S_OK;
    });
}

HRESULT ThumbnailProvider::Extract(HBITMAP* bitmap) {
    return CatchComExceptions(L"IExtractImage::Extract", [&]() -> HRESULT {
        if (bitmap == nullptr) return E_POINTER;
        *bitmap = nullptr;
        SourceRelease release(source);
        // A source is present only when an Initialize ran before this call; otherwise the file at
        // the stored location is opened here.
        if (source) {
            LogMessage(L"Extract for %ls (shell link)", location.c_str());
        } else {
            ComPtr<IStream> fileStream = ComPtr<IStream>::Adopt(CreateFile2ShellStream(location));
            // A file that cannot be opened ends the request as E_NOTIMPL.
            if (!fileStream) return E_NOTIMPL;
            source = std::make_unique<MediaSource>(std::move(fileStream));
            LogMessage(L"Extract for %ls", location.c_str());
            // Settings are loaded here only for the source opened on this path; each Initialize
            // path loads its own.
            LoadSettings();
        }
        // Without GetLocation there is no size to make the picture at.
        if (edge == 0) return E_UNEXPECTED;
        return ProcessThumbnail(bitmap);
    });
}

HRESULT ThumbnailProvider::GetDateStamp(FILETIME* stamp) {
    return CatchComExceptions(L"IExtractImage2::GetDateStamp", [&]() -> HRESULT {
        if (stamp == nullptr) return E_POINTER;
        LogMessage(L"GetDateStamp started for %ls.", location.c_str());
        // The file is opened only to read its times.
        peekora::UniqueFile file(CreateFileW(location.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return E_FAIL;
        FILETIME creation, access, lastWrite;
        if (!GetFileTime(file.Get(), &creation, &access, &lastWrite)) return E_FAIL;
        *stamp = lastWrite;
        return S_OK;
    });
}

std::wstring ThumbnailProvider::LocationExtension() const {
    return FileExtension(location);
}
