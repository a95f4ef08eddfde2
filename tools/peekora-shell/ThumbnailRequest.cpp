// The shell's side of the thumbnail protocols.
#include "ThumbnailRequest.h"

#include <cstring>

#include "FileStream.h"
#include "platform/fileapi.h"
#include "platform/shell.h"

namespace {

// Turns the errno from FileStream::Open into an HRESULT; errno values other than these five become
// E_FAIL.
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

// Each step writes its name to stage before it runs, so on failure stage names the step that
// returned hr; named chooses whether the stream's Stat reports the file's name.
HRESULT ByStream(REFCLSID clsid, const std::string& path, UINT size, bool named, HBITMAP* bitmap, std::string* stage) {
    int error = 0;
    *stage = "open file";
    // The stream starts with one reference from Open, which the ComPtr holds; a null return leaves
    // the reason in error.
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(FileStream::Open(path, named, &error));
    if (!stream) return FromErrno(error);
    *stage = "create handler";
    ComPtr<IInitializeWithStream> init;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                  init.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    *stage = "Initialize";
    // Initialize must succeed before GetThumbnail is asked for; the stream is offered read-only.
    if (FAILED(hr = init->Initialize(stream.Get(), STGM_READ))) return hr;
    ComPtr<IThumbnailProvider> provider;
    *stage = "IThumbnailProvider";
    if (FAILED(hr = init.As(IID_IThumbnailProvider, &provider))) return hr;
    *stage = "GetThumbnail";
    // The alpha type the handler reports is not passed on.
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    return provider->GetThumbnail(size, bitmap, &alpha);
}

// Follows the same steps as ByStream, but the handler gets a shell item parsed from the wide path
// instead of a stream.
HRESULT ByItem(REFCLSID clsid, const std::string& path, UINT size, HBITMAP* bitmap, std::string* stage) {
    *stage = "SHCreateItemFromParsingName";
    ComPtr<IShellItem> item;
    std::wstring widePath = peekora::FromUtf8(path);
    HRESULT hr =
        SHCreateItemFromParsingName(widePath.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    *stage = "create handler";
    ComPtr<IInitializeWithItem> init;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithItem,
                          init.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    *stage = "Initialize";
    if (FAILED(hr = init->Initialize(item.Get(), STGM_READ))) return hr;
    ComPtr<IThumbnailProvider> provider;
    *stage = "IThumbnailProvider";
    if (FAILED(hr = init.As(IID_IThumbnailProvider, &provider))) return hr;
    *stage = "GetThumbnail";
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    return provider->GetThumbnail(size, bitmap, &alpha);
}

// Loads the path into the handler through IPersistFile before querying IExtractImage on the same
// object.
HRESULT ByExtract(REFCLSID clsid, const std::string& path, UINT size, HBITMAP* bitmap, std::string* stage) {
    *stage = "create handler";
    ComPtr<IPersistFile> file;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    std::wstring widePath = peekora::FromUtf8(path);
    *stage = "Load";
    if (FAILED(hr = file->Load(widePath.c_str(), STGM_READ))) return hr;
    ComPtr<IExtractImage> extract;
    *stage = "IExtractImage";
    if (FAILED(hr = file.As(IID_IExtractImage, &extract))) return hr;
    wchar_t location[MAX_PATH] = {};
    DWORD priority = 0;
    DWORD flags = IEIFLAG_ORIGSIZE;
    // The requested size is square: a size of 256 asks for 256 by 256, at 32 bits per pixel, with
    // IEIFLAG_ORIGSIZE set.
    SIZE wanted{static_cast<LONG>(size), static_cast<LONG>(size)};
    *stage = "GetLocation";
    // GetLocation must succeed before Extract; the location, priority and flags it returns are not
    // used afterwards.
    hr = extract->GetLocation(location, MAX_PATH, &priority, &wanted, 32, &flags);
    if (FAILED(hr)) return hr;
    *stage = "Extract";
    return extract->Extract(bitmap);
}

}  // namespace

// Words are matched exactly and in lowercase; on false, *protocol is left unchanged.
bool ParseProtocol(const std::string& text, Protocol* protocol) {
    if (text == "stream")
        *protocol = Protocol::Stream;
    else if (text == "nameless")
        *protocol = Protocol::Nameless;
    else if (text == "item")
        *protocol = Protocol::Item;
    else if (text == "extract")
        *protocol = Protocol::Extract;
    else
        return false;
    return true;
}

// Clears *bitmap first so that the checks after the switch see only what the handler set; Nameless
// runs ByStream without the file's name.
HRESULT RequestThumbnail(REFCLSID clsid, const std::string& path, UINT size, Protocol protocol, HBITMAP* bitmap,
                         std::string* stage) {
    *bitmap = nullptr;
    // Stays E_FAIL if protocol holds none of the four enumerators.
    HRESULT hr = E_FAIL;
    switch (protocol) {
        case Protocol::Stream:
            hr = ByStream(clsid, path, size, true, bitmap, stage);
            break;
        case Protocol::Nameless:
            hr = ByStream(clsid, path, size, false, bitmap, stage);
            break;
        case Protocol::Item:
            hr = ByItem(clsid, path, size, bitmap, stage);
            break;
        case Protocol::Extract:
            hr = ByExtract(clsid, path, size, bitmap, stage);
            break;
    }
    if (SUCCEEDED(hr) && !*bitmap) hr = E_FAIL;  // a success without a picture is no thumbnail
    // A handler that returned a bitmap and still failed has it deleted here, so the caller owns a
    // bitmap only on success and finds null otherwise.
    if (FAILED(hr) && *bitmap) {
        DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    return hr;
}
