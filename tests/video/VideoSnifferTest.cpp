// The sniffing table of nameless video streams, row by row.
#include <gtest/gtest.h>

#include "peekora_test/ByteStream.h"
#include "VideoSniffer.h"

namespace peekora_test {
namespace {

using std::string_literals::operator""s;

// One row of the table: `name` becomes the test's name through the generator given to
// INSTANTIATE_TEST_SUITE_P, `bytes` is the whole content of the stream, and `hint` is the exact
// string GuessVideoLocation must return for it.
struct SniffCase {
    const char* name;
    // A std::string rather than a C string, so that rows built from ""s literals keep their
    // embedded zero bytes, for example the size field in "RIFF\x10\0\0\0AVI LIST".
    std::string bytes;
    const wchar_t* hint;
};

// Pads a header to 16 bytes so that every row sees a full read unless it is about short input.
std::string Pad(std::string head) {
    // Only grows the header: "KB2d" gets 12 fill bytes to reach 16, while a header already 16
    // bytes or longer is kept whole. Rows about short input skip Pad so that the stream really
    // ends early.
    head.resize(std::max<size_t>(head.size(), 16), '\x55');
    return head;
}

// Both constants are complete 16-byte heads. The ""s suffix matters because each literal holds
// \x00 bytes, where a plain literal would end. The rows that change the last byte or keep only 10
// bytes show that all 16 bytes are compared.
const std::string kWtv = "\xB7\xD8\x00\x20\x37\x49\xDA\x11\xA6\x4E\x00\x07\xE9\x5E\xAD\x8D"s;
const std::string kAsf = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"s;

std::string Ftyp(const std::string& brand) {
    // With a four-character brand this makes 16 bytes: the size field, "ftyp", the brand and four
    // zero bytes. That is a full read already, so the MPEG-4 rows need no Pad.
    return "\x00\x00\x00\x18"s + "ftyp" + brand + "\0\0\0\0"s;
}

class VideoSnifferTable : public ::testing::TestWithParam<SniffCase> {};

TEST_P(VideoSnifferTable, GivesTheHintAndRewinds) {
    const SniffCase& c = GetParam();
    ComPtr<ByteStream> stream = ByteStream::FromString(c.bytes);
    EXPECT_EQ(GuessVideoLocation(stream.Get()), std::wstring(c.hint));
    // The sniffer must leave the stream rewound after its read. That includes the rows whose
    // stream ends early, such as Empty and ThreeBytes.
    EXPECT_EQ(stream->position(), 0u);
}

// Some rows record outcomes as the sniffer gives them today, so that any change in behaviour fails
// here. GIF89a is taken for a transport stream, a brand in the wrong case falls back to video.mp4,
// and a RIFF subtype without its trailing space is AVI.
const SniffCase kCases[] = {
    {"Bink2", Pad("KB2d"), L"video.bik"},
    {"BinkB", Pad("BIKb"), L"video.bik"},
    {"BinkD", Pad("BIKd"), L"video.bik"},
    {"BinkF", Pad("BIKf"), L"video.bik"},
    {"BinkG", Pad("BIKg"), L"video.bik"},
    {"BinkH", Pad("BIKh"), L"video.bik"},
    {"BinkI", Pad("BIKi"), L"video.bik"},
    {"BinkOtherRevision", Pad("BIKa"), L"video.unk"},
    {"RiffAvi", Pad("RIFF\x10\0\0\0AVI LIST"s), L"video.avi"},
    {"RiffWaveIsAviToo", Pad("RIFF\x10\0\0\0WAVEfmt "s), L"video.avi"},
    {"RiffAmv", Pad("RIFF\x10\0\0\0AMV LIST"s), L"video.amv"},
    {"RiffAmvWithoutSpace", Pad("RIFF\x10\0\0\0AMVX"s), L"video.avi"},
    {"RiffTruncatedBeforeFormType", "RIFF\x10\0\0\0AM"s, L"video.unk"},
    {"Smacker2", Pad("SMK2"), L"video.smk"},
    {"Smacker4", Pad("SMK4"), L"video.smk"},
    {"FlvVersion1", Pad("FLV\x01"), L"video.flv"},
    {"FlvOtherVersionFallsThrough", Pad("FLV\x02"), L"video.unk"},
    {"Wtv", kWtv, L"video.wtv"},
    {"WtvLastWordDiffers", kWtv.substr(0, 15) + "\x8E", L"video.unk"},
    {"WtvCutShort", kWtv.substr(0, 10), L"video.unk"},
    {"Asf", kAsf, L"video.asf"},
    {"AsfOtherGuidRemainder", kAsf.substr(0, 4) + std::string(12, '\0'), L"video.unk"},
    {"RealMedia", Pad(".RMF"), L"video.rmvb"},
    {"Ogg", Pad("OggS"), L"video.ogv"},
    {"Matroska", Pad("\x1A\x45\xDF\xA3\x01\0\0\0matroska"s), L"video.mkv"},
    {"WebmAtOffset8", Pad("\x1A\x45\xDF\xA3\x01\0\0\0webm"s), L"video.webm"},
    {"WebmElsewhereIsMatroska", Pad("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42webm"s), L"video.mkv"},
    {"EbmlTruncated", "\x1A\x45\xDF\xA3\x01\0\0\0we"s, L"video.unk"},
    {"MpegProgramStream", Pad("\x00\x00\x01\xBA"s), L"video.mpg"},
    {"MpegVideoSequenceIsNot", Pad("\x00\x00\x01\xB3"s), L"video.unk"},
    {"FlashUncompressed", Pad("FWS\x0A"), L"video.swf"},
    {"FlashZlib", Pad("CWS\x09"), L"video.swf"},
    {"FlashLowerCaseIsNot", Pad("fws\x0A"), L"video.unk"},
    {"TransportStream", Pad("\x47\x40\x11\x10"), L"video.ts"},
    {"GifIsTakenForTransportStream", Pad("GIF89a"), L"video.ts"},
    {"TimecodedTransportStream", Pad("\x00\x00\x00\x00\x47\x40\x00\x10"s), L"video.m2ts"},
    {"TransportStreamCutAtFourBytes", "\x00\x00\x00\x00\x47"s, L"video.unk"},
    {"QuickTime", Ftyp("qt  "), L"video.mov"},
    {"M4v", Ftyp("M4V "), L"video.m4v"},
    {"M4vh", Ftyp("M4VH"), L"video.m4v"},
    {"M4vp", Ftyp("M4VP"), L"video.m4v"},
    {"F4v", Ftyp("f4v "), L"video.f4v"},
    {"ThreeGp4", Ftyp("3gp4"), L"video.3gp"},
    {"ThreeGp5", Ftyp("3gp5"), L"video.3gp"},
    {"ThreeGp6", Ftyp("3gp6"), L"video.3gp"},
    {"ThreeGe6", Ftyp("3ge6"), L"video.3gp"},
    {"ThreeGg6", Ftyp("3gg6"), L"video.3gp"},
    {"ThreeGe7", Ftyp("3ge7"), L"video.3gp"},
    {"ThreeGs7", Ftyp("3gs7"), L"video.3gp"},
    {"ThreeG2a", Ftyp("3g2a"), L"video.3g2"},
    {"ThreeG2b", Ftyp("3g2b"), L"video.3g2"},
    {"ThreeG2c", Ftyp("3g2c"), L"video.3g2"},
    {"IsomIsMp4", Ftyp("isom"), L"video.mp4"},
    {"Mp42IsMp4", Ftyp("mp42"), L"video.mp4"},
    {"AudioBrandIsMp4", Ftyp("M4A "), L"video.mp4"},
    {"BrandCaseMatters", Ftyp("QT  "), L"video.mp4"},
    {"FtypWithoutBrand",
     "\x00\x00\x00\x18"
     "ftyp"s,
     L"video.unk"},
    {"Text", Pad("hello, world"), L"video.unk"},
    {"Png", Pad("\x89PNG\r\n\x1A\n"s), L"video.unk"},
    {"Empty", "", L"video.unk"},
    {"ThreeBytes", "OggS"s.substr(0, 3), L"video.unk"},
};

// gtest needs each generated name to be unique and made only of letters, digits and underscores,
// so a new row must have a name of that kind.
INSTANTIATE_TEST_SUITE_P(Rows, VideoSnifferTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace peekora_test
