// Format sniffing of nameless audio streams, over byte-built memory streams.
#include <gtest/gtest.h>

#include "AudioSniffer.h"
#include "ByteStreams.h"
#include "peekora_test/TempRoot.h"

namespace peekora_test {
namespace {

Bytes Zeros(size_t n) {
    return Bytes(n, 0);
}

// An ID3v2 tag header declaring `size` bytes (syncsafe), with the footer flag when asked.
Bytes Id3Header(uint32_t size, bool footer = false) {
    // Version byte 4, revision 0, and flag 0x10 for the footer. The size is spread 7 bits per
    // byte, so 4096 becomes 00 00 20 00.
    return {'I',
            'D',
            '3',
            4,
            0,
            static_cast<uint8_t>(footer ? 0x10 : 0),
            static_cast<uint8_t>((size >> 21) & 0x7F),
            static_cast<uint8_t>((size >> 14) & 0x7F),
            static_cast<uint8_t>((size >> 7) & 0x7F),
            static_cast<uint8_t>(size & 0x7F)};
}

// The four signature bytes and 24 zeros put the codec name at offset 28, where the cases below
// expect the first packet to start; 20 zeros follow.
Bytes OggPage(const std::string& codec) {
    return Cat({Text("OggS"), Zeros(24), Text(codec), Zeros(20)});
}

// One sniffing input: its bytes, and the location name GuessAudioLocation must return for them.
struct SniffCase {
    const char* name;
    Bytes bytes;
    const wchar_t* hint;
};

// Each case checks the guessed name and that the sniffer leaves the stream at position 0, whether
// or not it matched.
TEST(AudioSniffer, SignatureTable) {
    TempRoot root;
    const Bytes asfGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    Bytes asfBroken = asfGuid;
    // Flipping one bit of the GUID must make ASF detection fail.
    asfBroken[13] ^= 1;
    // Inputs too short for a signature give audio.unk, and the "MZ" program stub maps to audio.wv.
    // An ftyp box at offset 4 wins over a reserved MPEG header, and RIFF WAVE is not claimed.
    const SniffCase cases[] = {
        {"empty", {}, L"audio.unk"},
        {"three bytes of an MPEG frame", {0xFF, 0xFB, 0x90}, L"audio.unk"},
        {"monkey's audio", Cat({Text("MAC "), Zeros(8)}), L"audio.ape"},
        {"optimfrog", Cat({Text("OFR "), Zeros(8)}), L"audio.ofr"},
        {"tta1", Text("TTA1...."), L"audio.tta"},
        {"tta2", Text("TTA2"), L"audio.tta"},
        {"flac", Text("fLaC\0\0\0\x22"), L"audio.flac"},
        {"tak", Text("tBaK"), L"audio.tak"},
        {"musepack sv8", Text("MPCK"), L"audio.mpc"},
        {"musepack sv7", Text("MP+\x07"), L"audio.mpc"},
        {"wavpack", Text("wvpk"), L"audio.wv"},
        {"matroska or webm", {0x1A, 0x45, 0xDF, 0xA3, 0x9F}, L"audio.mka"},
        {"aiff", Cat({Text("FORM"), Zeros(4), Text("AIFF")}), L"audio.aif"},
        {"aifc", Cat({Text("FORM"), Zeros(4), Text("AIFC")}), L"audio.aifc"},
        {"other form", Cat({Text("FORM"), Zeros(4), Text("8SVX")}), L"audio.unk"},
        {"form cut short", Cat({Text("FORM"), Zeros(4), Text("AIF")}), L"audio.unk"},
        {"ogg opus", OggPage("OpusHead"), L"audio.opus"},
        {"ogg speex", OggPage("Speex   "), L"audio.spx"},
        {"ogg vorbis", OggPage("\x01vorbis"), L"audio.ogg"},
        {"ogg flac",
         OggPage("\x7F"
                 "FLAC"),
         L"audio.ogg"},
        {"ogg page cut before its payload", Cat({Text("OggS"), Zeros(24), Text("Op")}), L"audio.unk"},
        {"asf", Cat({asfGuid, Zeros(8)}), L"audio.wma"},
        {"asf with another guid", asfBroken, L"audio.unk"},
        {"asf guid cut short", Bytes(asfGuid.begin(), asfGuid.begin() + 10), L"audio.unk"},
        {"program stub", Cat({Text("MZ"), Zeros(100)}), L"audio.wv"},
        {"mpeg-1 layer 3", {0xFF, 0xFB, 0x90, 0x00}, L"audio.mp3"},
        {"mpeg-2 layer 3", {0xFF, 0xF3, 0x90, 0x00}, L"audio.mp3"},
        {"mpeg-2.5 layer 3", {0xFF, 0xE2, 0x90, 0x00}, L"audio.mp3"},
        {"layer 2", {0xFF, 0xFD, 0x90, 0x00}, L"audio.mp2"},
        {"layer 1", {0xFF, 0xFF, 0x90, 0x00}, L"audio.mp1"},
        {"adts", {0xFF, 0xF1, 0x50, 0x80}, L"audio.aac"},
        {"reserved version", {0xFF, 0xE8, 0x00, 0x00, 0, 0, 0, 0}, L"audio.unk"},
        {"reserved layer", {0xFF, 0xE0, 0x00, 0x00, 0, 0, 0, 0}, L"audio.unk"},
        {"reserved bytes before ftyp", Cat({{0xFF, 0xE0, 0x00, 0x20}, Text("ftypM4A ")}), L"audio.m4a"},
        {"iso media", Cat({{0, 0, 0, 0x20}, Text("ftypM4A "), Zeros(20)}), L"audio.m4a"},
        {"riff wave", Cat({Text("RIFF"), Zeros(4), Text("WAVE")}), L"audio.unk"},
        {"four unknown bytes", Text("abcd"), L"audio.unk"},
    };
    for (const SniffCase& c : cases) {
        ComPtr<IStream> stream = MemoryStream(c.bytes);
        ASSERT_TRUE(stream) << c.name;
        EXPECT_EQ(GuessAudioLocation(stream.Get()), c.hint) << c.name;
        EXPECT_EQ(Position(stream.Get()), 0u) << c.name;
    }
}

TEST(AudioSniffer, Id3TagsAreSkipped) {
    TempRoot root;
    const Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
    // A tag takes 10 header bytes plus its declared size, and 10 more with the footer flag, so the
    // 100-byte tag with a footer needs 110 bytes before "fLaC". Tags in a row are each skipped,
    // and a size past the stream end gives audio.unk.
    const SniffCase cases[] = {
        // syncsafe 00 00 20 00 = 4096: the MPEG frame stands at 4106
        {"id3v2.3 before mpeg", Cat({Id3Header(4096), Zeros(4096), frame}), L"audio.mp3"},
        {"footer flag adds ten bytes", Cat({Id3Header(100, true), Zeros(110), Text("fLaC")}), L"audio.flac"},
        {"without the footer's ten bytes", Cat({Id3Header(100, true), Zeros(100), Text("fLaC")}), L"audio.unk"},
        {"flac behind a tag", Cat({Id3Header(16), Zeros(16), Text("fLaC")}), L"audio.flac"},
        {"ape behind a tag", Cat({Id3Header(0), Text("MAC ")}), L"audio.ape"},
        {"two tags", Cat({Id3Header(3), Zeros(3), Id3Header(5), Zeros(5), frame}), L"audio.mp3"},
        {"tag size beyond the stream", Cat({Id3Header(1 << 20), Zeros(30)}), L"audio.unk"},
        {"tag header cut short", Text("ID3\x04\x00\x00\x00"), L"audio.unk"},
        {"nothing behind the tag", Cat({Id3Header(8), Zeros(8)}), L"audio.unk"},
    };
    for (const SniffCase& c : cases) {
        ComPtr<IStream> stream = MemoryStream(c.bytes);
        EXPECT_EQ(GuessAudioLocation(stream.Get()), c.hint) << c.name;
        EXPECT_EQ(Position(stream.Get()), 0u) << c.name;
    }
}

// 500,000 ten-byte tags make 5,000,000 bytes before "fLaC"; the guess must still reach it and
// leave the position at 0.
TEST(AudioSniffer, ThousandsOfEmptyTagsInARow) {
    TempRoot root;
    // Half a million empty tags: a sniffer that recursed per tag would run out of stack.
    Bytes bytes;
    const Bytes empty = Id3Header(0);
    bytes.reserve(empty.size() * 500000 + 4);
    for (int i = 0; i < 500000; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    const Bytes flac = Text("fLaC");
    bytes.insert(bytes.end(), flac.begin(), flac.end());
    ComPtr<IStream> stream = MemoryStream(bytes);
    EXPECT_EQ(GuessAudioLocation(stream.Get()), L"audio.flac");
    EXPECT_EQ(Position(stream.Get()), 0u);
}

}  // namespace
}  // namespace peekora_test
