// Fuzz target for the video container sniffing: any bytes give one of the known hints, leave the
// stream at its start, and decide the hint from the first 16 bytes alone.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "VideoSniffer.h"
#include "platform/shell.h"

namespace {

bool KnownHint(const std::wstring& hint) {
    for (const wchar_t* known : {L"video.bik", L"video.smk", L"video.flv",  L"video.rmvb", L"video.ogv", L"video.mpg",
                                 L"video.amv", L"video.avi", L"video.webm", L"video.mkv",  L"video.wtv", L"video.asf",
                                 L"video.swf", L"video.ts",  L"video.m2ts", L"video.mov",  L"video.m4v", L"video.f4v",
                                 L"video.3gp", L"video.3g2", L"video.mp4",  L"video.unk"})
        if (hint == known) return true;
    return false;
}

uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at;
    at.QuadPart = ~0ull;
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

// The hint for `size` bytes, checking that the stream is rewound.
std::wstring Sniff(const uint8_t* data, size_t size) {
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    FUZZ_CHECK(stream != nullptr);
    const std::wstring hint = GuessVideoLocation(stream);
    FUZZ_CHECK(Position(stream) == 0);
    stream->Release();
    return hint;
}

using Bytes = std::vector<uint8_t>;

// The bytes of a literal, embedded zeros included.
template <size_t N>
Bytes Text(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

Bytes Join(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) return 0;
    const std::wstring hint = Sniff(data, size);
    FUZZ_CHECK(KnownHint(hint));
    if (size > 16) FUZZ_CHECK(Sniff(data, 16) == hint);
    FUZZ_CHECK(GuessVideoLocation(nullptr) == L"video.unk");
    return 0;
}

// A head of every kind of signature: four bytes alone, a subtype at 8-11, a 16-byte GUID, a
// short signature, a transport packet at 0 or 4, and MPEG-4 brands.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const Bytes asf = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const Bytes wtv = {0xB7, 0xD8, 0x00, 0x20, 0x37, 0x49, 0xDA, 0x11, 0xA6, 0x4E, 0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D};
    return {
        Join(Text("RIFF\x10\0\0\0AVI LIST"), Bytes(8, 0)),
        Text("RIFF\x10\0\0\0AMV LIST"),
        Join({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81}, Text("webm")),
        Join({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81}, Text("matroska")),
        asf,
        wtv,
        Join(Text("\0\0\0\x18"
                  "ftyp"),
             Text("qt  \0\0\0\0")),
        Join(Text("\0\0\0\x18"
                  "ftyp"),
             Text("3gp5\0\0\0\0isom")),
        Join(Text("\0\0\0\x18"
                  "ftyp"),
             Text("isom\0\0\x02\0mp41")),
        Text("FLV\x01\x05\0\0\0\x09"),
        Text("OggS\0\x02\0\0\0\0\0\0\0\0"),
        {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00},
        {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D},
        {0x00, 0x00, 0x00, 0x00, 0x47, 0x40, 0x00, 0x10},
        Text("BIKi\x10\0\0\0"),
        Text("SMK2\x10\0\0\0"),
        Text("CWS\x0A\x10\0\0\0"),
        {},
    };
}
