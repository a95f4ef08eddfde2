// Signature table of the audio handler's format sniffing.
#include "AudioSniffer.h"

#include <cstring>

#include "StreamReader.h"

namespace {

constexpr const wchar_t* kUnknown = L"audio.unk";

// Reads exactly `count` bytes, so that no decision is ever taken on bytes that were not read.
bool ReadExact(StreamReader& stream, uint8_t* bytes, ULONG count) {
    std::memset(bytes, 0, count);
    return stream.Read(bytes, count);
}

bool Is(const uint8_t* bytes, const char* text, size_t count = 4) {
    return std::memcmp(bytes, text, count) == 0;
}

const wchar_t* FormHint(StreamReader& stream) {
    uint8_t size[4], type[4];
    if (!ReadExact(stream, size, 4) || !ReadExact(stream, type, 4)) return kUnknown;
    if (Is(type, "AIFC")) return L"audio.aifc";
    if (Is(type, "AIFF")) return L"audio.aif";
    return kUnknown;
}

// The first Ogg page of a single-segment packet has its payload at offset 28.
const wchar_t* OggHint(StreamReader& stream) {
    uint8_t codec[4];
    if (!stream.Skip(24) || !ReadExact(stream, codec, 4)) return kUnknown;
    if (Is(codec, "Spee")) return L"audio.spx";
    if (Is(codec, "Opus")) return L"audio.opus";
    return L"audio.ogg";
}

// The rest of the ASF header object's GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C.
const wchar_t* AsfHint(StreamReader& stream) {
    static constexpr uint8_t kRest[12] = {0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    for (size_t i = 0; i < sizeof(kRest); i += 4) {
        uint8_t group[4];
        if (!ReadExact(stream, group, 4) || std::memcmp(group, kRest + i, 4) != 0) return kUnknown;
    }
    return L"audio.wma";
}

const wchar_t* MpegHint(uint8_t second) {
    switch (second) {
        case 0xE2:
        case 0xE3:
        case 0xF2:
        case 0xF3:
        case 0xFA:
        case 0xFB:
            return L"audio.mp3";
        case 0xE4:
        case 0xE5:
        case 0xF4:
        case 0xF5:
        case 0xFC:
        case 0xFD:
            return L"audio.mp2";
        case 0xE6:
        case 0xE7:
        case 0xF6:
        case 0xF7:
        case 0xFE:
        case 0xFF:
            return L"audio.mp1";
        case 0xF0:
        case 0xF1:
        case 0xF8:
        case 0xF9:
            return L"audio.aac";
        default:
            return nullptr;
    }
}

// Decides from the current position. An ID3v2 tag is skipped and the decision starts over
// behind it; every round consumes the tag's 10-byte header at least, so the loop ends at the
// stream's end however many tags follow one another, and no call nests.
const wchar_t* Sniff(StreamReader& stream) {
    for (;;) {
        uint8_t head[4];
        if (!ReadExact(stream, head, 4)) return kUnknown;

        struct Row {
            char signature[5];
            const wchar_t* hint;
        };
        static constexpr Row kPlain[] = {
            {"MAC ", L"audio.ape"}, {"OFR ", L"audio.ofr"},  {"TTA1", L"audio.tta"},
            {"TTA2", L"audio.tta"}, {"fLaC", L"audio.flac"}, {"tBaK", L"audio.tak"},
            {"MPCK", L"audio.mpc"}, {"wvpk", L"audio.wv"},   {"\x1A\x45\xDF\xA3", L"audio.mka"},
        };
        for (const Row& row : kPlain)
            if (Is(head, row.signature)) return row.hint;
        if (Is(head, "FORM")) return FormHint(stream);
        if (Is(head, "OggS")) return OggHint(stream);
        if (Is(head, "\x30\x26\xB2\x75")) return AsfHint(stream);

        if (Is(head, "MP+", 3)) return L"audio.mpc";
        if (Is(head, "ID3", 3)) {
            uint8_t flags[2], size[4];
            if (!ReadExact(stream, flags, 2) || !ReadExact(stream, size, 4)) return kUnknown;
            int64_t tagSize = (int64_t{size[0] & 0x7F} << 21) | (int64_t{size[1] & 0x7F} << 14) |
                              (int64_t{size[2] & 0x7F} << 7) | int64_t{size[3] & 0x7F};
            if (flags[1] & 0x10) tagSize += 10;  // a footer follows the tag
            if (!stream.Skip(static_cast<uint64_t>(tagSize))) return kUnknown;
            continue;
        }

        if (head[0] == 'M' && head[1] == 'Z') return L"audio.wv";  // a program stub; WavPack blocks may follow
        if (head[0] == 0xFF)
            if (const wchar_t* hint = MpegHint(head[1])) return hint;

        uint8_t box[4];
        if (ReadExact(stream, box, 4) && Is(box, "ftyp")) return L"audio.m4a";
        return kUnknown;
    }
}

}  // namespace

std::wstring GuessAudioLocation(IStream* stream) {
    if (!stream) return kUnknown;
    StreamReader reader(stream);
    std::wstring hint = Sniff(reader);
    reader.Rewind();
    return hint;
}
