// Shell-side helpers for the handler tests.
#include "PictThumbClient.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/gdi.h"

namespace {

HRESULT Request(IUnknown* initializer, UINT edge, Thumbnail* out) {
    IThumbnailProvider* provider = nullptr;
    HRESULT hr = initializer->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    if (FAILED(hr)) return hr;
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(edge, &bitmap, &alpha);
    provider->Release();
    if (FAILED(hr)) return hr;
    if (!bitmap) return E_UNEXPECTED;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) < static_cast<int>(sizeof info) || !info.bmBits ||
        info.bmBitsPixel != 32 || info.bmHeight <= 0 || alpha != WTSAT_ARGB) {
        DeleteObject(bitmap);
        return E_UNEXPECTED;
    }
    out->width = info.bmWidth;
    out->height = info.bmHeight;
    out->pixels.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    const auto* bits = static_cast<const uint8_t*>(info.bmBits);
    for (int y = 0; y < info.bmHeight; ++y) {
        // Bottom-up: the last row in memory is the top of the picture.
        const auto* row =
            reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(info.bmHeight - 1 - y) * info.bmWidthBytes);
        std::copy(row, row + info.bmWidth, out->pixels.begin() + static_cast<size_t>(y) * info.bmWidth);
    }
    DeleteObject(bitmap);
    return S_OK;
}

}  // namespace

HRESULT RegisterPictThumb() {
    void* library = dlopen(PICTTHUMB_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return E_FAIL;
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    const HRESULT hr = registerServer ? registerServer() : E_FAIL;
    dlclose(library);
    return hr;
}

Thumbnail ThumbnailFromStream(const Bytes& bytes, UINT edge) {
    Thumbnail thumbnail;
    IInitializeWithStream* initializer = nullptr;
    thumbnail.result = CoCreateInstance(kPictThumbClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                        reinterpret_cast<void**>(&initializer));
    if (FAILED(thumbnail.result)) return thumbnail;
    IStream* stream = SHCreateMemStream(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    thumbnail.result = stream ? initializer->Initialize(stream, STGM_READ) : E_OUTOFMEMORY;
    if (stream) stream->Release();
    if (SUCCEEDED(thumbnail.result)) thumbnail.result = Request(initializer, edge, &thumbnail);
    initializer->Release();
    return thumbnail;
}

Thumbnail ThumbnailFromFile(const std::filesystem::path& path, UINT edge) {
    Thumbnail thumbnail;
    IInitializeWithItem* initializer = nullptr;
    thumbnail.result = CoCreateInstance(kPictThumbClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithItem,
                                        reinterpret_cast<void**>(&initializer));
    if (FAILED(thumbnail.result)) return thumbnail;
    IShellItem* item = nullptr;
    thumbnail.result =
        SHCreateItemFromParsingName(path.wstring().c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item));
    if (SUCCEEDED(thumbnail.result)) {
        thumbnail.result = initializer->Initialize(item, STGM_READ);
        item->Release();
    }
    if (SUCCEEDED(thumbnail.result)) thumbnail.result = Request(initializer, edge, &thumbnail);
    initializer->Release();
    return thumbnail;
}

bool RunFfmpeg(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + output.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(output);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixel >> shift) & 0xFF);
        const int want = static_cast<int>((expectedRgb >> shift) & 0xFF);
        if (std::abs(got - want) > tolerance) return false;
    }
    return true;
}
