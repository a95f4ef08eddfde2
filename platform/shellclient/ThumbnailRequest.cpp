// The shell's side of the thumbnail protocols.
#include "shellclient/ThumbnailRequest.h"

#include "FileStream.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"

namespace peekora {
namespace {

// Maps the errno values FileStream::Open leaves. EISDIR, EINVAL and any other value become E_FAIL.
HRESULT FromErrno(int error) {
    switch (error) {
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case EACCES:
        case EPERM:
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        case ENOMEM:
            return E_OUTOFMEMORY;
        default:
            return E_FAIL;
    }
}

// The thumbnail of a handler initialised through `Init` (IInitializeWithStream or
// IInitializeWithItem) with `source`.
template <typename Init, typename Source>
HRESULT InitializeAndAsk(REFCLSID clsid, REFIID initIid, Source* source, UINT size, HBITMAP* bitmap,
                         std::string* stage) {
    *stage = "create handler";
    ComPtr<Init> init;
    // Each step sets *stage first, so a failure leaves the name of the step that answered.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, initIid, init.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    *stage = "Initialize";
    if (FAILED(hr = init->Initialize(source, STGM_READ))) return hr;
    ComPtr<IThumbnailProvider> provider;
    *stage = "IThumbnailProvider";
    // The provider is queried from the same object that was initialised.
    if (FAILED(hr = init.As(IID_IThumbnailProvider, &provider))) return hr;
    *stage = "GetThumbnail";
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(size, bitmap, &alpha);
    // Any alpha type other than WTSAT_ARGB is refused even though the handler may have handed out
    // a bitmap. RequestThumbnail then sees a failure with a bitmap, deletes it and returns
    // E_UNEXPECTED.
    if (SUCCEEDED(hr) && alpha != WTSAT_ARGB) {
        *stage = "alpha type";
        return E_UNEXPECTED;
    }
    return hr;
}

HRESULT ByStream(REFCLSID clsid, const std::wstring& path, UINT size, bool named, HBITMAP* bitmap, std::string* stage) {
    int error = 0;
    *stage = "open file";
    // The ComPtr takes over the stream that Open returns. On null, the errno that Open stored in
    // error is translated instead.
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(FileStream::Open(path, named, &error));
    if (!stream) return FromErrno(error);
    return InitializeAndAsk<IInitializeWithStream>(clsid, IID_IInitializeWithStream, stream.Get(), size, bitmap, stage);
}

HRESULT ByItem(REFCLSID clsid, const std::wstring& path, UINT size, HBITMAP* bitmap, std::string* stage) {
    *stage = "SHCreateItemFromParsingName";
    ComPtr<IShellItem> item;
    const HRESULT hr =
        SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return InitializeAndAsk<IInitializeWithItem>(clsid, IID_IInitializeWithItem, item.Get(), size, bitmap, stage);
}

HRESULT ByPath(REFCLSID clsid, const std::wstring& path, UINT size, HBITMAP* bitmap, std::string* stage) {
    *stage = "create handler";
    ComPtr<IPersistFile> file;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    *stage = "Load";
    if (FAILED(hr = file->Load(path.c_str(), STGM_READ))) return hr;
    ComPtr<IExtractImage> extract;
    *stage = "IExtractImage";
    if (FAILED(hr = file.As(IID_IExtractImage, &extract))) return hr;
    wchar_t location[MAX_PATH] = {};
    DWORD priority = 0;
    DWORD flags = IEIFLAG_ORIGSIZE;
    const SIZE wanted{static_cast<LONG>(size), static_cast<LONG>(size)};
    *stage = "GetLocation";
    // Asks for size x size at 32 bits per pixel with IEIFLAG_ORIGSIZE; the location buffer holds
    // MAX_PATH characters.
    if (FAILED(hr = extract->GetLocation(location, MAX_PATH, &priority, &wanted, 32, &flags))) return hr;
    *stage = "Extract";
    // This protocol has no alpha check; Extract's result goes straight back.
    return extract->Extract(bitmap);
}

}  // namespace

const char* ProtocolName(RequestProtocol protocol) {
    switch (protocol) {
        case RequestProtocol::NamedStream:
            return "NamedStream";
        case RequestProtocol::NamelessStream:
            return "NamelessStream";
        case RequestProtocol::Item:
            return "Item";
        case RequestProtocol::Path:
            return "Path";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::optional<RequestProtocol> ParseProtocolWord(std::string_view word) {
    // Words are matched exactly and case-sensitively; anything else gives nullopt.
    if (word == "stream") return RequestProtocol::NamedStream;
    if (word == "nameless") return RequestProtocol::NamelessStream;
    if (word == "item") return RequestProtocol::Item;
    if (word == "extract") return RequestProtocol::Path;
    return std::nullopt;
}

RequestProtocol DefaultProtocol() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A failed GetVersionExW falls through to NamedStream.
    if (GetVersionExW(&version) && version.dwMajorVersion < 6) return RequestProtocol::Path;
    return RequestProtocol::NamedStream;
}

HRESULT RequestThumbnail(REFCLSID clsid, RequestProtocol protocol, const std::wstring& path, UINT size, HBITMAP* bitmap,
                         std::string* stage) {
    std::string ignoredStage;
    // A null stage is pointed at a local string so the helpers can always write it.
    if (stage == nullptr) stage = &ignoredStage;
    *bitmap = nullptr;
    // E_FAIL is what a protocol value outside the switch returns.
    HRESULT hr = E_FAIL;
    switch (protocol) {
        case RequestProtocol::NamedStream:
        case RequestProtocol::NamelessStream:
            hr = ByStream(clsid, path, size, protocol == RequestProtocol::NamedStream, bitmap, stage);
            break;
        case RequestProtocol::Item:
            hr = ByItem(clsid, path, size, bitmap, stage);
            break;
        case RequestProtocol::Path:
            hr = ByPath(clsid, path, size, bitmap, stage);
            break;
    }
    // *bitmap was nulled before the switch, so any bitmap seen here and below was handed out by
    // the handler.
    if (SUCCEEDED(hr) && *bitmap == nullptr) return E_FAIL;  // a success without a picture is no thumbnail
    if (FAILED(hr) && *bitmap != nullptr) {
        // A failure must leave no bitmap behind.
        DeleteObject(*bitmap);
        *bitmap = nullptr;
        // The handler's own failure code is replaced by E_UNEXPECTED, while stage still names the
        // step.
        return E_UNEXPECTED;
    }
    return hr;
}

HRESULT RequestThumbnailAsShell(REFCLSID clsid, const std::wstring& path, UINT size, HBITMAP* bitmap,
                                RequestProtocol* used, std::string* stage) {
    std::string ignoredStage;
    if (stage == nullptr) stage = &ignoredStage;
    RequestProtocol ignoredProtocol = RequestProtocol::Path;
    if (used == nullptr) used = &ignoredProtocol;
    // Before version 6, only the path protocol is tried.
    if (DefaultProtocol() == RequestProtocol::Path) {
        *used = RequestProtocol::Path;
        return RequestThumbnail(clsid, RequestProtocol::Path, path, size, bitmap, stage);
    }
    HRESULT hr = E_NOINTERFACE;
    for (const RequestProtocol protocol :
         {RequestProtocol::NamedStream, RequestProtocol::Item, RequestProtocol::Path}) {
        *used = protocol;
        hr = RequestThumbnail(clsid, protocol, path, size, bitmap, stage);
        // Moves on only when creation could not give the initialisation interface. E_NOINTERFACE
        // at the IThumbnailProvider step, or any other failure, stops the loop. If all three are
        // refused at creation, E_NOINTERFACE comes back with *used set to Path.
        if (hr != E_NOINTERFACE || *stage != "create handler") break;
    }
    return hr;
}

}  // namespace peekora
