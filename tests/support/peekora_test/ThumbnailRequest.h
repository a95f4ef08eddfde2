// Requesting a thumbnail through COM the way the shell does, and reading bitmaps back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "peekora_test/MediaFixtures.h"
#include "peekora_test/NamedStream.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/shell.h"

namespace peekora_test {

enum class Via {
    NamedStream,     // IInitializeWithStream with a stream that reports the file's name, size and times
    NamelessStream,  // IInitializeWithStream with SHCreateMemStream over the file's bytes
    Item,            // IInitializeWithItem with SHCreateItemFromParsingName
    Path,            // IPersistFile::Load, IExtractImage::GetLocation (cx x cx), Extract
};

inline const char* ViaName(Via via) {
    switch (via) {
        case Via::NamedStream:
            return "NamedStream";
        case Via::NamelessStream:
            return "NamelessStream";
        case Via::Item:
            return "Item";
        case Via::Path:
            return "Path";
    }
    return "?";
}

// Creates the handler object by class id (CoCreateInstance; the class must be registered in the
// current root), initialises it from `path` (a platform path, or a POSIX path) as `via` says and
// asks for a thumbnail of edge `cx`. The caller owns the bitmap and deletes it with DeleteObject.
inline HRESULT RequestThumbnail(REFCLSID clsid, Via via, const std::wstring& path, UINT cx, HBITMAP* bitmap) {
    *bitmap = nullptr;
    ComPtr<IUnknown> object;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    if (via == Via::Path) {
        ComPtr<IPersistFile> file;
        ComPtr<IExtractImage> extract;
        if (FAILED(hr = object.As(IID_IPersistFile, &file))) return hr;
        if (FAILED(hr = object.As(IID_IExtractImage, &extract))) return hr;
        if (FAILED(hr = file->Load(path.c_str(), 0))) return hr;
        wchar_t buffer[MAX_PATH];
        DWORD priority = 0;
        DWORD flags = 0;
        const SIZE size{static_cast<LONG>(cx), static_cast<LONG>(cx)};
        if (FAILED(hr = extract->GetLocation(buffer, MAX_PATH, &priority, &size, 32, &flags))) return hr;
        return extract->Extract(bitmap);
    }
    ComPtr<IThumbnailProvider> provider;
    if (FAILED(hr = object.As(IID_IThumbnailProvider, &provider))) return hr;
    if (via == Via::Item) {
        ComPtr<IShellItem> item;
        hr = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
        ComPtr<IInitializeWithItem> init;
        if (FAILED(hr = object.As(IID_IInitializeWithItem, &init))) return hr;
        if (FAILED(hr = init->Initialize(item.Get(), STGM_READ))) return hr;
    } else {
        const std::vector<uint8_t> bytes = ReadFileBytes(peekora::NativePath(path));
        ComPtr<IStream> stream = ComPtr<IStream>::Adopt(
            via == Via::NamedStream ? NamedStream::FromFile(path, bytes)
                                    : SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
        if (!stream) return E_OUTOFMEMORY;
        ComPtr<IInitializeWithStream> init;
        if (FAILED(hr = object.As(IID_IInitializeWithStream, &init))) return hr;
        if (FAILED(hr = init->Initialize(stream.Get(), STGM_READ))) return hr;
    }
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(cx, bitmap, &alpha);
    if (SUCCEEDED(hr) && alpha != WTSAT_ARGB) return E_UNEXPECTED;
    return hr;
}

struct BitmapFacts {
    LONG width = 0;
    LONG height = 0;               // as the bitmap reports it (positive: bottom-up)
    std::vector<uint32_t> pixels;  // BGRA words in memory order
};

// Size and pixels of a 32-bit DIB section; width 0 when the handle is no such bitmap.
inline BitmapFacts DescribeBitmap(HBITMAP bitmap) {
    BitmapFacts facts;
    BITMAP info = {};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmBits == nullptr ||
        info.bmBitsPixel != 32) {
        return facts;
    }
    facts.width = info.bmWidth;
    facts.height = info.bmHeight;
    const size_t count =
        static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    facts.pixels.resize(count);
    std::memcpy(facts.pixels.data(), info.bmBits, count * 4);
    return facts;
}

}  // namespace peekora_test
