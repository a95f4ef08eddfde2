// The handler's byte-level parsers on memory streams: format sniffing, the JPEG orientation
// walk, the TIFF orientation entry and the GIF screen size, including damaged and truncated heads.
#include <gtest/gtest.h>

#include "GifScreen.h"
#include "ImageBytes.h"
#include "ImageSniffer.h"
#include "JpegOrientation.h"
#include "TiffOrientation.h"
#include "peekora_test/TempRoot.h"
#include "platform/shell.h"

namespace peekora_test {
namespace {

// Every test runs on a machine root of its own.
class HeaderParsers : public RootTest {};

// Owns an IStream over a copy of the bytes and releases it on destruction. Empty bytes pass a null
// buffer, and p may be null if creation fails, which the tests assert against before use.
struct Stream {
    explicit Stream(const Bytes& bytes) : p(SHCreateMemStream(bytes.empty() ? nullptr : bytes.data(), bytes.size())) {}
    ~Stream() {
        if (p) p->Release();
    }
    // Reads the position with a zero seek from the current place. The result is preset to ~0, so a
    // failed seek reads as a huge position and fails any expectation of 0 instead of passing by
    // accident.
    uint64_t Position() const {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ULARGE_INTEGER at;
        at.QuadPart = ~0ull;
        p->Seek(zero, STREAM_SEEK_CUR, &at);
        return at.QuadPart;
    }
    IStream* p;
};

// Pads a magic head with 0x11 bytes, so a case's outcome rests on its head and not on a short read
// (32 bytes by default).
Bytes WithTail(Bytes head, size_t tail = 32) {
    head.resize(head.size() + tail, 0x11);
    return head;
}

struct SniffCase {
    const char* name;
    Bytes bytes;
    const wchar_t* location;
};

// Each case pairs bytes with the exact location hint expected. The unk PCX rows (version 1 or 6,
// encoding 0, 3 bits) are the near misses of the accepted PCX heads added at the end.
std::vector<SniffCase> SniffCases() {
    std::vector<SniffCase> cases = {
        {"tiff_intel", WithTail({'I', 'I', 0x2A, 0x00}), L"image.tif"},
        {"tiff_motorola", WithTail({'M', 'M', 0x00, 0x2A}), L"image.tif"},
        {"bigtiff_motorola", WithTail({'M', 'M', 0x00, 0x2B}), L"image.tif"},
        {"tiff_intel_wrong_magic", WithTail({'I', 'I', 0x2B, 0x00}), L"image.unk"},
        {"gif87", WithTail(Text("GIF87a")), L"image.gif"},
        {"gif89", WithTail(Text("GIF89a")), L"image.gif"},
        {"png", WithTail({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), L"image.png"},
        {"bmp", WithTail(Text("BM")), L"image.bmp"},
        {"jpeg", WithTail({0xFF, 0xD8, 0xFF, 0xE0}), L"image.jpg"},
        {"pcx_version_1", WithTail({0x0A, 1, 1, 8}), L"image.unk"},
        {"pcx_version_6", WithTail({0x0A, 6, 1, 8}), L"image.unk"},
        {"pcx_uncompressed", WithTail({0x0A, 5, 0, 8}), L"image.unk"},
        {"pcx_3_bits", WithTail({0x0A, 5, 1, 3}), L"image.unk"},
        {"bm_lowercase", WithTail(Text("bm")), L"image.unk"},
        {"empty", {}, L"image.unk"},
        // Too short for the four-byte head: a short read is a failed read, even for "BM".
        {"short_bmp", {'B', 'M', 0}, L"image.unk"},
        {"short_jpeg", {0xFF, 0xD8}, L"image.unk"},
        {"tga_with_footer",
         [] {
             // A TGA-like head with 40 padding bytes, then the 26-byte footer, so the footer sits
             // at the very end as the sniffer expects.
             Bytes b = WithTail({0x00, 0x00, 0x02, 0x00}, 40);
             Append(b, TgaFooter());
             return b;
         }(),
         L"image.tga"},
        // The footer alone (18 bytes) is still a footer; the decoder judges the rest.
        {"tga_footer_only",
         [] {
             const Bytes footer = TgaFooter();
             // Drops the footer's eight bytes of area offsets.
             return Bytes(footer.begin() + 8, footer.end());
         }(),
         L"image.tga"},
        {"tga_without_footer", WithTail({0x00, 0x00, 0x02, 0x00}, 60), L"image.unk"},
        {"tga_footer_without_terminator",
         [] {
             Bytes b = WithTail({0x00, 0x00, 0x02, 0x00}, 40);
             Append(b, TgaFooter());
             // Overwrites the footer's final zero terminator, so the signature alone is not
             // enough.
             b.back() = '!';
             return b;
         }(),
         L"image.unk"},
        // Shorter than the footer: the seek before the start fails and nothing is read.
        {"shorter_than_footer", {0x00, 0x00, 0x02, 0x00, 'T', 'R', 'U', 'E'}, L"image.unk"},
    };
    // Twenty accepted PCX heads: versions 0, 2, 3, 4 and 5, each with 1, 2, 4 and 8 bits and
    // run-length encoding 1.
    const uint8_t versions[] = {0, 2, 3, 4, 5};
    const uint8_t depths[] = {1, 2, 4, 8};
    for (uint8_t v : versions)
        for (uint8_t b : depths) cases.push_back({"pcx", WithTail({0x0A, v, 1, b}), L"image.pcx"});
    return cases;
}

// Besides the hint, each case checks that sniffing leaves the stream at position 0, since the
// decoders read the same stream afterwards.
TEST_F(HeaderParsers, GuessImageLocationNamesEachFormatAndLeavesTheStreamAtItsStart) {
    for (const SniffCase& c : SniffCases()) {
        SCOPED_TRACE(c.name);
        Stream stream(c.bytes);
        ASSERT_NE(stream.p, nullptr);
        EXPECT_EQ(GuessImageLocation(stream.p), c.location);
        EXPECT_EQ(stream.Position(), 0u);
    }
}

TEST_F(HeaderParsers, JpegExtensionsAreRecognised) {
    EXPECT_TRUE(IsJpegExtension(L"jfif"));
    EXPECT_TRUE(IsJpegExtension(L"jpe"));
    EXPECT_FALSE(IsJpegExtension(L"jp"));
    EXPECT_FALSE(IsJpegExtension(L"png"));
}

// A JPEG head: start-of-image, the given segments, then a quantisation table segment.
Bytes JpegHead(const Bytes& segments) {
    // The quantisation segment's length 0x43 (67) counts its own two bytes, so 0x41 (65) payload
    // bytes follow. This gives every head a non-APP segment after the segments under test.
    Bytes out{0xFF, 0xD8};
    Append(out, segments);
    Append(out, {0xFF, 0xDB, 0x00, 0x43});
    out.resize(out.size() + 0x41, 0x01);
    return out;
}

// One orientation case: its bytes, whether the reader should report a value, and the value
// expected afterwards.
struct OrientationCase {
    std::string name;
    Bytes bytes;
    bool found;
    uint16_t orientation;  // expected afterwards; the starting value is 1
};

std::vector<OrientationCase> OrientationCases() {
    std::vector<OrientationCase> cases;
    for (bool be : {true, false}) {
        for (uint16_t o = 1; o <= 8; ++o) {
            ExifLayout layout;
            layout.bigEndian = be;
            cases.push_back(
                {std::string(be ? "motorola_" : "intel_") + std::to_string(o), JpegHead(ExifApp1(o, layout)), true, o});
        }
        // Three ASCII entries whose value fields hold 0x112, plus 10 padding bytes before the
        // directory. The reader must follow the header's offset and match the tag field, not any
        // 0x112 it meets.
        ExifLayout deep;
        deep.bigEndian = be;
        deep.tagsBeforeOrientation = 3;
        deep.directoryPadding = 10;
        cases.push_back({std::string(be ? "motorola" : "intel") + "_later_entry_after_padding",
                         JpegHead(ExifApp1(6, deep)), true, 6});
    }
    // Other APP segments ahead of the Exif APP1 are skipped: a JFIF APP0 here, a 300-byte APP2
    // next.
    Bytes jfifThenExif = JfifApp0();
    Append(jfifThenExif, ExifApp1(8));
    cases.push_back({"jfif_before_exif", JpegHead(jfifThenExif), true, 8});
    Bytes iccThenExif = AppSegment(0xE2, Bytes(300, 0x42));
    Append(iccThenExif, ExifApp1(3));
    cases.push_back({"app2_before_exif", JpegHead(iccThenExif), true, 3});
    Bytes xmpThenExif = XmpApp1();
    // An XMP packet is also APP1. Only the first APP1 is examined, so the Exif block behind it is
    // never reached and the value stays 1.
    Append(xmpThenExif, ExifApp1(6));
    cases.push_back({"xmp_app1_first", JpegHead(xmpThenExif), false, 1});
    // A quantisation segment before the Exif block ends the walk, because orientation is only
    // looked for among the APP segments at the head.
    Bytes exifAfterTable{0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00};
    Append(exifAfterTable, ExifApp1(6));
    cases.push_back({"exif_after_non_app_segment", JpegHead(exifAfterTable), false, 1});
    cases.push_back({"no_exif", JpegHead(JfifApp0()), false, 1});
    ExifLayout noTag;
    noTag.tagsBeforeOrientation = 2;
    noTag.withOrientation = false;
    cases.push_back({"exif_without_orientation", JpegHead(ExifApp1(6, noTag)), false, 1});
    // The JPEG reader reports 9 as found and stores it unchanged; TiffOrientationCases expects the
    // opposite for the same value.
    cases.push_back({"value_out_of_range_kept", JpegHead(ExifApp1(9)), true, 9});
    cases.push_back({"png_bytes", WithTail({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), false, 1});
    // Segment lengths below 2 are damage: the walk ends instead of moving backwards.
    for (uint8_t length : {0, 1}) {
        // A length of 0 or 1 in an APP0 just before a valid Exif segment. Reporting "not found"
        // shows the walk stopped there.
        Bytes bad{0xFF, 0xE0, 0x00, length};
        Append(bad, ExifApp1(6));
        cases.push_back({"app0_length_" + std::to_string(length), JpegHead(bad), false, 1});
    }
    Bytes truncated = JpegHead(ExifApp1(6));
    // The cut is 27 bytes: 2 for SOI, 4 for the APP1 marker and length, 6 for "Exif" and two
    // zeros, 8 for the TIFF header, 2 for the entry count and 2 for the tag, then 3 of the type
    // and count bytes.
    truncated.resize(2 + 4 + 6 + 8 + 2 + 2 + 3);  // cut inside the Orientation entry
    cases.push_back({"truncated_in_entry", truncated, false, 1});
    // The APP1 claims 32 bytes and its directory claims 0xFFFF entries, both far beyond the bytes
    // present.
    Bytes manyEntries{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20};
    Append(manyEntries, Text("Exif"));
    Append(manyEntries, {0, 0, 'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0xFF, 0xFF});
    cases.push_back({"entry_count_beyond_file", manyEntries, false, 1});
    // A little-endian directory offset of 0xFFFFFFFF, far past the end of the data.
    Bytes farDirectory{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x20};
    Append(farDirectory, Text("Exif"));
    Append(farDirectory, {0, 0, 'I', 'I', 0x2A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00});
    cases.push_back({"directory_offset_beyond_file", farDirectory, false, 1});
    // Five thousand APP0 segments of length 2 (the length field alone) before the Exif block.
    // Expecting "not found" means the walk gives up after a bounded number of segments, before it
    // reaches the block.
    Bytes endless{0xFF, 0xD8};
    for (int i = 0; i < 5000; ++i) Append(endless, {0xFF, 0xE0, 0x00, 0x02});
    Append(endless, ExifApp1(6));
    cases.push_back({"more_empty_segments_than_any_real_file", endless, false, 1});
    cases.push_back({"start_marker_only", {0xFF, 0xD8}, false, 1});
    return cases;
}

// Runs an orientation reader over each case, starting from orientation 1.
void ExpectOrientations(const std::vector<OrientationCase>& cases, bool (*read)(IStream*, uint16_t*)) {
    // Every case starts from orientation 1, so a reader that reports "not found" must also leave
    // the value untouched.
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream(c.bytes);
        uint16_t orientation = 1;
        EXPECT_EQ(read(stream.p, &orientation), c.found);
        EXPECT_EQ(orientation, c.orientation);
    }
}

TEST_F(HeaderParsers, JpegOrientationIsFoundInTheFirstApp1OrLeftAlone) {
    ExpectOrientations(OrientationCases(), ReadJpegOrientation);
}

std::vector<OrientationCase> TiffOrientationCases() {
    // Twelve bytes: 2x2 pixels of 3 bytes each.
    const Bytes pixels(2 * 2 * 3, 0x80);
    std::vector<OrientationCase> cases;
    for (bool be : {true, false}) {
        const std::string order = be ? "motorola_" : "intel_";
        for (uint16_t o = 1; o <= 8; ++o)
            cases.push_back({order + std::to_string(o), TiffFile(2, 2, pixels, o, be), true, o});
        // Type 4 (LONG) is taken like a SHORT, while type 2 (ASCII) is refused. Orientation 0
        // makes TiffFile omit the entry.
        cases.push_back({order + "long_value", TiffFile(2, 2, pixels, 6, be, 4), true, 6});
        cases.push_back({order + "ascii_value", TiffFile(2, 2, pixels, 6, be, 2), false, 1});
        cases.push_back({order + "no_entry", TiffFile(2, 2, pixels, 0, be), false, 1});
        // Values a renderer has no meaning for are not taken (the bitmap would stay unfilled).
        cases.push_back({order + "value_9", TiffFile(2, 2, pixels, 9, be), false, 1});
        cases.push_back({order + "value_65535", TiffFile(2, 2, pixels, 0xFFFF, be), false, 1});
    }
    // Only the first image counts: a second directory's entry is another picture's.
    Bytes twoImages = TiffFile(2, 2, pixels, 0, false);
    const uint32_t next = static_cast<uint32_t>(twoImages.size());
    // 8 header bytes, 2 for the count, then nine 12-byte entries: the first directory's
    // next-offset field starts at 118. It is set, byte by byte in little-endian order, to the
    // current end of file.
    const size_t nextField = 8 + 2 + 12 * 9;  // nine entries without the orientation
    for (int i = 0; i < 4; ++i) twoImages[nextField + i] = static_cast<uint8_t>(next >> (8 * i));
    // An 18-byte second directory: count 1, an orientation entry (SHORT, count 1, value 6) and a
    // zero next offset.
    Append(twoImages, {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"second_image_only", twoImages, false, 1});
    Bytes noCount = TiffFile(2, 2, pixels, 6, false);
    // The orientation entry is the seventh (index 6), starting at 8 + 2 + 72 = 82. Its count
    // starts 4 bytes later, and in little-endian order that byte holds the whole count of 1.
    noCount[8 + 2 + 12 * 6 + 4] = 0;  // the orientation entry's count
    cases.push_back({"count_zero", noCount, false, 1});
    // A BigTIFF head (version 0x2B) whose directory holds an orientation entry of 6. The reader
    // must not take it.
    Bytes bigTiff{'I', 'I', 0x2B, 0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0};
    Append(bigTiff, {1, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back({"bigtiff", bigTiff, false, 1});
    Bytes farDirectory = TiffFile(2, 2, pixels, 6, true);
    // Byte 4 is the high byte of the big-endian directory offset, which becomes 0x7F000008.
    farDirectory[4] = 0x7F;
    cases.push_back({"directory_beyond_file", farDirectory, false, 1});
    Bytes insideHeader = TiffFile(2, 2, pixels, 6, false);
    // An offset of 4 points into the 8-byte header itself.
    insideHeader[4] = 4;
    cases.push_back({"directory_inside_header", insideHeader, false, 1});
    Bytes cut = TiffFile(2, 2, pixels, 6, false);
    // 8 + 2 + 72 + 10 = 92 bytes, ending 10 bytes into the 12-byte orientation entry, so its value
    // is cut.
    cut.resize(8 + 2 + 12 * 6 + 10);  // inside the orientation entry
    cases.push_back({"cut_in_entry", cut, false, 1});
    cases.push_back({"jpeg_bytes", JpegHead(ExifApp1(6)), false, 1});
    cases.push_back({"empty", {}, false, 1});
    return cases;
}

TEST_F(HeaderParsers, TiffOrientationComesFromTheFirstDirectoryWithinRange) {
    ExpectOrientations(TiffOrientationCases(), ReadTiffOrientation);
    EXPECT_TRUE(IsTiffExtension(L"tiff"));
    EXPECT_FALSE(IsTiffExtension(L"tifff"));
}

TEST_F(HeaderParsers, GifScreenSizeIsLittleEndianAndShortHeadersFail) {
    Bytes gif = Text("GIF89a");
    // The width and height follow the six signature bytes as 16-bit little-endian values: 300 and
    // 0x0102, that is 258.
    PutU16(gif, 300, false);
    PutU16(gif, 0x0102, false);
    gif.resize(32, 0);
    Stream stream(gif);
    GifScreenSize size;
    ASSERT_TRUE(ReadGifScreenSize(stream.p, &size));
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 0x0102);

    Bytes empty = Text("GIF89a");
    // Thirteen bytes: the signature plus the seven-byte screen descriptor, all zero. A zero screen
    // is still read successfully; rejecting it is left to later code.
    empty.resize(13, 0);
    Stream emptyStream(empty);
    ASSERT_TRUE(ReadGifScreenSize(emptyStream.p, &size));
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);

    // The height is cut after one byte.
    Bytes cut = Text("GIF89a");
    // Only the width 0x0010 and the first byte of the height follow the signature.
    Append(cut, {0x10, 0x00, 0x20});
    Stream cutStream(cut);
    GifScreenSize untouched{7, 9};
    EXPECT_FALSE(ReadGifScreenSize(cutStream.p, &untouched));
    EXPECT_EQ(untouched.width, 7);
    EXPECT_EQ(untouched.height, 9);
}

}  // namespace
}  // namespace peekora_test
