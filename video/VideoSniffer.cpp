// Signature table of the video handler's container sniffing.
#include "VideoSniffer.h"

#include <array>
#include <cstring>

#include "StreamReader.h"

namespace {

using Word = std::array<uint8_t, 4>;

// Reads the next four bytes; a stream shorter than the word never matches a signature with
// stale bytes.
bool ReadWord(StreamReader& stream, Word& word) {
    word.fill(0);
    return stream.Read(word.data(), static_cast<ULONG>(word.size()));
}

bool Is(const Word& word, const char (&text)[5]) {
    return std::memcmp(word.data(), text, 4) == 0;
}

bool Is(const Word& word, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return word[0] == b0 && word[1] == b1 && word[2] == b2 && word[3] == b3;
}

// Bytes 4-15 of a 16-byte header GUID, read as three words; stops at the first that fails.
bool RestMatches(StreamReader& stream, const std::array<uint8_t, 12>& rest) {
    for (size_t i = 0; i < rest.size(); i += 4) {
        Word word;
        if (!ReadWord(stream, word) || std::memcmp(word.data(), rest.data() + i, 4) != 0) return false;
    }
    return true;
}

// Reads bytes 4-7 (ignored) and 8-11, the form type of RIFF or the document type of EBML.
bool ReadSubtype(StreamReader& stream, Word& subtype) {
    Word skipped;
    return ReadWord(stream, skipped) && ReadWord(stream, subtype);
}

const wchar_t* IsoBrandHint(const Word& brand) {
    struct Row {
        char brand[5];
        const wchar_t* hint;
    };
    static constexpr Row kBrands[] = {
        {"qt  ", L"video.mov"}, {"M4V ", L"video.m4v"}, {"M4VH", L"video.m4v"}, {"M4VP", L"video.m4v"},
        {"f4v ", L"video.f4v"}, {"3gp4", L"video.3gp"}, {"3gp5", L"video.3gp"}, {"3gp6", L"video.3gp"},
        {"3ge6", L"video.3gp"}, {"3gg6", L"video.3gp"}, {"3ge7", L"video.3gp"}, {"3gs7", L"video.3gp"},
        {"3g2a", L"video.3g2"}, {"3g2b", L"video.3g2"}, {"3g2c", L"video.3g2"},
    };
    for (const Row& row : kBrands)
        if (Is(brand, row.brand)) return row.hint;
    return L"video.mp4";
}

const wchar_t* Sniff(StreamReader& stream) {
    Word head;
    if (!ReadWord(stream, head)) return L"video.unk";

    // Signatures decided by bytes 0-3 alone.
    struct Row {
        char magic[5];
        const wchar_t* hint;
    };
    static constexpr Row kMagic[] = {
        {"KB2d", L"video.bik"},
        {"BIKb", L"video.bik"},
        {"BIKd", L"video.bik"},
        {"BIKf", L"video.bik"},
        {"BIKg", L"video.bik"},
        {"BIKh", L"video.bik"},
        {"BIKi", L"video.bik"},
        {"SMK2", L"video.smk"},
        {"SMK4", L"video.smk"},
        {"FLV\x01", L"video.flv"},
        {".RMF", L"video.rmvb"},
        {"OggS", L"video.ogv"},
        {"\x00\x00\x01\xBA", L"video.mpg"},
    };
    for (const Row& row : kMagic)
        if (Is(head, row.magic)) return row.hint;

    if (Is(head, "RIFF") || Is(head, 0x1A, 0x45, 0xDF, 0xA3)) {
        Word subtype;
        if (!ReadSubtype(stream, subtype)) return L"video.unk";
        if (Is(head, "RIFF")) return Is(subtype, "AMV ") ? L"video.amv" : L"video.avi";
        return Is(subtype, "webm") ? L"video.webm" : L"video.mkv";
    }
    if (Is(head, 0xB7, 0xD8, 0x00, 0x20)) {
        static constexpr std::array<uint8_t, 12> kWtv = {0x37, 0x49, 0xDA, 0x11, 0xA6, 0x4E,
                                                         0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D};
        return RestMatches(stream, kWtv) ? L"video.wtv" : L"video.unk";
    }
    if (Is(head, 0x30, 0x26, 0xB2, 0x75)) {
        static constexpr std::array<uint8_t, 12> kAsf = {0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                                         0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
        return RestMatches(stream, kAsf) ? L"video.asf" : L"video.unk";
    }

    // Signatures of fewer than four bytes, then the tests that need bytes 4-7.
    if (std::memcmp(head.data(), "FWS", 3) == 0 || std::memcmp(head.data(), "CWS", 3) == 0) return L"video.swf";
    if (head[0] == 0x47) return L"video.ts";
    Word second;
    if (!ReadWord(stream, second)) return L"video.unk";
    if (second[0] == 0x47) return L"video.m2ts";  // transport packets behind a 4-byte time code
    if (Is(second, "ftyp")) {
        Word brand;
        if (!ReadWord(stream, brand)) return L"video.unk";
        return IsoBrandHint(brand);
    }
    return L"video.unk";
}

}  // namespace

std::wstring GuessVideoLocation(IStream* stream) {
    if (!stream) return L"video.unk";
    StreamReader reader(stream);
    std::wstring hint = Sniff(reader);
    reader.Rewind();
    return hint;
}
