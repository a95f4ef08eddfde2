// Fuzz target for the handler's header parsers: any bytes, as a memory stream, must give a
// known format hint with the stream back at its start, and a walk that ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "GifScreen.h"
#include "ImageFormat.h"
#include "JpegOrientation.h"
#include "platform/shell.h"

namespace {

bool KnownHint(const std::wstring& hint) {
    for (const wchar_t* known : {L"image.tif", L"image.pcx", L"image.gif", L"image.png", L"image.bmp", L"image.jpg",
                                 L"image.tga", L"image.unk"})
        if (hint == known) return true;
    return false;
}

uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER at;
    at.QuadPart = ~0ull;
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    IStream* stream = SHCreateMemStream(size ? data : nullptr, static_cast<UINT>(size));
    if (!stream) return 0;
    const std::wstring hint = GuessImageLocation(stream);
    if (!KnownHint(hint) || Position(stream) != 0) std::abort();
    uint16_t orientation = 1;
    ReadJpegOrientation(stream, &orientation);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    GifScreenSize screen;
    ReadGifScreenSize(stream, &screen);
    stream->Release();
    return 0;
}
