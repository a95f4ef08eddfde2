// Fuzz target for the handler's header parsers: any bytes, as a memory stream, must give a
// known format hint with the stream back at its start, an orientation walk that ends (and
// changes nothing when it finds nothing), and a screen size read from the right bytes.
#include <cstdint>
#include <string>

#include "FuzzTarget.h"
#include "GifScreen.h"
#include "../ImageBytes.h"
#include "ImageSniffer.h"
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
    FUZZ_CHECK(KnownHint(hint));
    FUZZ_CHECK(Position(stream) == 0);
    // A walk that finds no orientation leaves the value alone.
    constexpr uint16_t kUntouched = 0xBEEF;
    uint16_t orientation = kUntouched;
    if (!ReadJpegOrientation(stream, &orientation)) FUZZ_CHECK(orientation == kUntouched);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // The screen size is the two little-endian words after the six-byte signature.
    GifScreenSize screen;
    if (ReadGifScreenSize(stream, &screen)) {
        FUZZ_CHECK(size >= 10);
        FUZZ_CHECK(screen.width == (data[6] | data[7] << 8) && screen.height == (data[8] | data[9] << 8));
    }
    stream->Release();
    return 0;
}

// Well-formed heads of each format the parsers know.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using namespace peekora_test;
    Bytes jpeg{0xFF, 0xD8};
    Append(jpeg, JfifApp0());
    ExifLayout layout;
    layout.tagsBeforeOrientation = 2;
    Append(jpeg, ExifApp1(6, layout));
    Bytes gif = Text("GIF89a");
    Append(gif, {0x40, 0x01, 0xF0, 0x00, 0xF7, 0x00, 0x00});
    Bytes tga{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    Append(tga, TgaFooter());
    Bytes pcx{0x0A, 0x05, 0x01, 0x08};
    pcx.resize(128, 0);
    return {jpeg, gif, tga, pcx, Text("II*"), {}};
}
