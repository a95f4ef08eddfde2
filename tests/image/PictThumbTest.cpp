// PictThumb through COM: every sniffed format decoded, Exif and TIFF orientations, big photos, GIF
// screens, disguised files and damaged pictures, with no bitmap left behind.
#include <gtest/gtest.h>

#include <tuple>

#include "PictThumbClient.h"
#include "peekora_test/TestSupport.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// Colours are 0xRRGGBB words compared by NearColour. kSolid is the same value written into Solid's
// color filter.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kSolid = 0x3366CC;

// Each test gets a fresh root with COM initialised and the handler library registered. The live
// bitmap count taken in SetUp is compared in TearDown, so any leaked bitmap fails the test that
// leaked it.
class PictThumbTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures_ = root_.Folder("fixtures");
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(RegisterHandlerLibrary(PICTTHUMB_PATH), S_OK);
        // The count is taken after registration, so only bitmaps made during the test body count.
        liveBitmaps_ = peekora::LiveBitmapCount();
    }
    void TearDown() override {
        EXPECT_EQ(peekora::LiveBitmapCount(), liveBitmaps_) << "a bitmap was left behind";
        // Unused libraries are freed before CoUninitialize, while COM is still initialised, so the
        // handler library can unload.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    std::string Fixture(const std::string& name) const { return fixtures_ + "/" + name; }

    // Writes the bytes to a fixture file and asks for its thumbnail.
    Thumbnail Request(RequestProtocol via, const std::string& name, const Bytes& bytes, UINT edge) {
        WriteFileBytes(Fixture(name), bytes);
        return RequestPictThumb(via, Fixture(name), edge);
    }

    // Runs ffmpeg with the given arguments into the fixtures folder and returns the bytes of the
    // file it produced.
    Bytes MakeFixture(const std::string& name, const std::string& ffmpegArgs) {
        return ReadFileBytes(MakeMediaFixture(fixtures_, name, ffmpegArgs));
    }

    // A JPEG picture of four quadrants: red, green on top, blue, white below (a shared picture:
    // 64x32, 320x240 or 2400x1600).
    static Bytes QuadrantJpeg(int width, int height) {
        return ReadFileBytes(SharedMedia("quadrants-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg"));
    }

    // A picture of one exact colour (kSolid), in the format the name's extension gives.
    Bytes Solid(const std::string& name, int width, int height, const std::string& extra = "") {
        // One frame of rgb24 colour, so lossless formats must give exactly kSolid.
        return MakeFixture(name, "-f lavfi -i color=c=0x3366CC:d=0.1:s=" + std::to_string(width) + "x" +
                                     std::to_string(height) + ",format=rgb24 -frames:v 1 " + extra);
    }

    TempRoot root_;
    std::string fixtures_;
    int liveBitmaps_ = 0;
};

// The ASSERT comes first, so At is never called on an empty pixel copy.
void ExpectCentre(const Thumbnail& t, uint32_t rgb, int tolerance) {
    ASSERT_FALSE(t.bitmap.pixels.empty());
    EXPECT_TRUE(NearColour(t.At(t.width / 2, t.height / 2), rgb, tolerance))
        << std::hex << t.At(t.width / 2, t.height / 2);
}

// Seven formats, each asked for by four protocols. At 48x32, well under edge 256, every thumbnail
// must keep the source size.
TEST_F(PictThumbTest, DecodesEveryFormatByContentsOrByName) {
    struct Case {
        const char* file;
        const char* extra;
        int tolerance;
    };
    // Tolerances: 12 for lossy JPEG, 2 for the palette GIF, and 0 for the lossless formats.
    const Case cases[] = {
        {"solid.jpg", "-q:v 2", 12}, {"solid.png", "", 0},
        {"solid.bmp", "", 0},        {"solid.gif", "-vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse'", 2},
        {"solid.tif", "", 0},        {"solid.pcx", "", 0},
        {"solid.tga", "", 0},
    };
    for (const Case& c : cases) {
        // The return value is unused; the file Solid writes into the fixtures folder is what the
        // four requests read.
        Solid(c.file, 48, 32, c.extra);
        // Nameless, the format comes from sniffing; otherwise from the name.
        for (RequestProtocol via : {RequestProtocol::NamelessStream, RequestProtocol::NamedStream,
                                    RequestProtocol::Item, RequestProtocol::Path}) {
            SCOPED_TRACE(testing::Message() << c.file << " " << ProtocolName(via));
            const Thumbnail t = RequestPictThumb(via, Fixture(c.file), 256);
            ASSERT_EQ(t.result, S_OK);
            EXPECT_EQ(t.width, 48);
            EXPECT_EQ(t.height, 32);
            ExpectCentre(t, kSolid, c.tolerance);
        }
    }
}

TEST_F(PictThumbTest, TgaWithoutFooterNeedsItsName) {
    Bytes tga = Solid("footer.tga", 40, 20);
    ASSERT_GT(tga.size(), 26u);
    // The footer is 26 bytes: 8 of offsets, the 17-character signature checked here, and a zero.
    // Cutting 26 bytes removes it whole.
    ASSERT_EQ(std::string(tga.end() - 18, tga.end() - 1), "TRUEVISION-XFILE.");
    tga.resize(tga.size() - 26);
    // Nameless, nothing tells the format: the request fails cleanly.
    EXPECT_EQ(Request(RequestProtocol::NamelessStream, "no-footer.tga", tga, 256).result, E_NOTIMPL);
    // Named, the extension does.
    const Thumbnail t = Request(RequestProtocol::Item, "no-footer.tga", tga, 256);
    ASSERT_EQ(t.result, S_OK);
    EXPECT_EQ(t.width, 40);
    EXPECT_EQ(t.height, 20);
    ExpectCentre(t, kSolid, 0);
}

// Unlike the cover picture route, the source is never enlarged. At edges 256 and 1024, and at an
// edge equal to the width, it stays 40x30. At 32 it becomes 32x24, since 30*32/40 = 24.
TEST_F(PictThumbTest, SmallPicturesAreNotEnlargedAndLargeOnesFitTheEdge) {
    Solid("small.png", 40, 30);
    for (const auto& [edge, width, height] :
         {std::tuple{256u, 40, 30}, std::tuple{40u, 40, 30}, std::tuple{32u, 32, 24}, std::tuple{1024u, 40, 30}}) {
        SCOPED_TRACE(edge);
        const Thumbnail t = RequestPictThumb(RequestProtocol::NamelessStream, Fixture("small.png"), edge);
        ASSERT_EQ(t.result, S_OK);
        EXPECT_EQ(t.width, width);
        EXPECT_EQ(t.height, height);
    }
}

// Corner colours of the displayed thumbnail: top-left, top-right, bottom-left, bottom-right.
struct Corners {
    uint32_t tl, tr, bl, br;
};

// Stored quadrants are red and green on top, blue and white below, which is the default row (used
// for 1 and any unknown value). For example, orientation 6 turns the picture clockwise, so stored
// bottom-left blue becomes the top-left shown.
Corners ExpectedCorners(uint16_t orientation) {
    switch (orientation) {
        case 2:
            return {kGreen, kRed, kWhite, kBlue};
        case 3:
            return {kWhite, kBlue, kGreen, kRed};
        case 4:
            return {kBlue, kWhite, kRed, kGreen};
        case 5:
            return {kRed, kBlue, kGreen, kWhite};
        case 6:
            return {kBlue, kRed, kWhite, kGreen};
        case 7:
            return {kWhite, kGreen, kBlue, kRed};
        case 8:
            return {kGreen, kWhite, kRed, kBlue};
        default:
            return {kRed, kGreen, kBlue, kWhite};
    }
}

void ExpectOriented(const Thumbnail& t, uint16_t orientation, int width, int height) {
    ASSERT_EQ(t.result, S_OK);
    // Orientations 5 to 8 swap the sides, so a 64x32 source shows as 32x64.
    const bool turned = orientation >= 5 && orientation <= 8;
    ASSERT_EQ(t.width, turned ? height : width);
    ASSERT_EQ(t.height, turned ? width : height);
    const Corners want = ExpectedCorners(orientation);
    const int m = 3;  // clear of the edge, where JPEG blocks blur
    const int r = t.width - 1 - m;
    const int b = t.height - 1 - m;
    EXPECT_TRUE(NearColour(t.At(m, m), want.tl, 40)) << std::hex << t.At(m, m);
    EXPECT_TRUE(NearColour(t.At(r, m), want.tr, 40)) << std::hex << t.At(r, m);
    EXPECT_TRUE(NearColour(t.At(m, b), want.bl, 40)) << std::hex << t.At(m, b);
    EXPECT_TRUE(NearColour(t.At(r, b), want.br, 40)) << std::hex << t.At(r, b);
}

// Sixteen cases. The Exif segment is spliced in ahead of the encoder's JFIF segment. Applying the
// turn twice would show the wrong corner colours, which is what "once" checks.
TEST_F(PictThumbTest, AppliesEachExifOrientationOnceInBothByteOrders) {
    const Bytes jpeg = QuadrantJpeg(64, 32);
    for (bool bigEndian : {true, false}) {
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "MM " : "II ") << orientation);
            ExifLayout layout;
            layout.bigEndian = bigEndian;
            const Bytes oriented = SpliceAfterSoi(jpeg, ExifApp1(orientation, layout));
            ExpectOriented(Request(RequestProtocol::NamelessStream, "oriented.jpg", oriented, 256), orientation, 64,
                           32);
        }
    }
}

// 320x240 at edge 256 gives 256x192 (240*256/320). At 60% of the file the top quadrants decode.
// Row 186 near the bottom must be mid-grey 0x808080 within 6 across its left, middle and right.
TEST_F(PictThumbTest, JpegCutInItsScanShowsTheRestNeutralGrey) {
    const Bytes jpeg = QuadrantJpeg(320, 240);
    // Cut a little past the middle of the file: the top half decodes, the bottom rows do not.
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 6 / 10));
    const Thumbnail t = Request(RequestProtocol::NamelessStream, "cut.jpg", cut, 256);
    ASSERT_EQ(t.result, S_OK);
    ASSERT_EQ(t.width, 256);
    ASSERT_EQ(t.height, 192);
    EXPECT_TRUE(NearColour(t.At(10, 10), kRed, 40)) << std::hex << t.At(10, 10);
    EXPECT_TRUE(NearColour(t.At(245, 10), kGreen, 40)) << std::hex << t.At(245, 10);
    for (int x : {10, 128, 245}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(NearColour(t.At(x, 186), 0x808080, 6)) << std::hex << t.At(x, 186);
    }
    // The same picture whole is not touched by the grey start.
    const Thumbnail whole = Request(RequestProtocol::NamelessStream, "whole.jpg", jpeg, 256);
    // The whole file shows the correct bottom corners, so the grey seen above comes from the cut
    // alone.
    ExpectOriented(whole, 1, 256, 192);
}

// Uncompressed RGB quadrants in the corner colours of ExpectedCorners(1).
Bytes QuadrantRgb(int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2, left = x < width / 2;
            const uint32_t colour = top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite);
            Append(rgb, {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                         static_cast<uint8_t>(colour)});
        }
    }
    return rgb;
}

TEST_F(PictThumbTest, AppliesEachTiffOrientationInBothByteOrders) {
    const Bytes rgb = QuadrantRgb(64, 32);
    for (bool bigEndian : {true, false}) {
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "MM " : "II ") << orientation);
            const Bytes tiff = TiffFile(64, 32, rgb, orientation, bigEndian);
            // Nameless (sniffed) and by its name in upper case.
            ExpectOriented(Request(RequestProtocol::NamelessStream, "oriented.tif", tiff, 256), orientation, 64, 32);
            // Requested by name too, with an upper-case .TIFF extension, so the extension check
            // must ignore case.
            ExpectOriented(Request(RequestProtocol::Item, "ORIENTED.TIFF", tiff, 256), orientation, 64, 32);
        }
    }
    // An orientation value without meaning shows the picture as stored.
    ExpectOriented(Request(RequestProtocol::Item, "nine.tif", TiffFile(64, 32, rgb, 9, false), 256), 1, 64, 32);
}

TEST_F(PictThumbTest, OrientationComesFromTheFirstApp1Only) {
    const Bytes jpeg = QuadrantJpeg(64, 32);
    ASSERT_EQ(jpeg[3], 0xE0);  // the encoder starts with a JFIF segment
    // Bytes 4 and 5 hold the JFIF segment's big-endian length, which counts itself. Adding the 4
    // bytes of SOI and marker gives the index just past the segment; for example, a length of 16
    // gives 20.
    const size_t afterJfif = 4 + (jpeg[4] << 8 | jpeg[5]);

    Bytes jfifThenExif(jpeg.begin(), jpeg.begin() + afterJfif);
    Append(jfifThenExif, ExifApp1(6));
    // Exif placed after JFIF and before the rest of the encoder's segments; orientation 6 must
    // still be applied.
    jfifThenExif.insert(jfifThenExif.end(), jpeg.begin() + afterJfif, jpeg.end());
    {
        SCOPED_TRACE("JFIF before Exif");
        ExpectOriented(Request(RequestProtocol::NamelessStream, "jfif-exif.jpg", jfifThenExif, 256), 6, 64, 32);
    }

    // The decoder itself would find the Exif block behind the XMP packet; it must not turn the picture.
    Bytes xmpThenExif = XmpApp1();
    Append(xmpThenExif, ExifApp1(6));
    {
        SCOPED_TRACE("XMP before Exif");
        // The splice gives XMP, then Exif, then the encoder's JFIF, and the picture must stay as
        // stored.
        ExpectOriented(Request(RequestProtocol::NamelessStream, "xmp-exif.jpg", SpliceAfterSoi(jpeg, xmpThenExif), 256),
                       1, 64, 32);
    }
}

TEST_F(PictThumbTest, ShrinksABigPhotoAndKeepsItsOrientation) {
    const Bytes photo = QuadrantJpeg(2400, 1600);
    // 2400x1600 at edge 256 shrinks to 256x170 (1600*256/2400 = 170.67, rounded down), then
    // orientation 6 shows it as 170x256. At edge 60 it becomes 60x40, shown 40x60 for orientation
    // 8.
    ExpectOriented(Request(RequestProtocol::Item, "photo.JPEG", SpliceAfterSoi(photo, ExifApp1(6)), 256), 6, 256, 170);
    ExpectOriented(Request(RequestProtocol::Item, "photo-small-edge.jpg", SpliceAfterSoi(photo, ExifApp1(8)), 60), 8,
                   60, 40);
}

TEST_F(PictThumbTest, JpgFileHoldingAPngIsDecodedByItsContents) {
    // Solid writes real.png and returns its PNG bytes, which Request saves as disguised.jpg.
    const Thumbnail t = Request(RequestProtocol::Item, "disguised.jpg", Solid("real.png", 50, 20), 256);
    ASSERT_EQ(t.result, S_OK);
    EXPECT_EQ(t.width, 50);
    EXPECT_EQ(t.height, 20);
    ExpectCentre(t, kSolid, 0);
}

// Overwrites the little-endian logical screen width and height at bytes 6 to 9; the input must
// hold at least 10 bytes.
Bytes WithGifScreen(Bytes gif, uint16_t width, uint16_t height) {
    gif[6] = static_cast<uint8_t>(width);
    gif[7] = static_cast<uint8_t>(width >> 8);
    gif[8] = static_cast<uint8_t>(height);
    gif[9] = static_cast<uint8_t>(height >> 8);
    return gif;
}

TEST_F(PictThumbTest, AnimatedGifThumbnailFollowsTheLogicalScreen) {
    // Frames of 80x60 in red, with an 8x8 white box moving right, drawn on a screen claimed to be
    // 200x150.
    const Bytes gif = WithGifScreen(
        MakeFixture("small.gif", "-f lavfi -i color=red:s=80x60:r=5:d=1 -vf drawbox=x=t*40:y=0:w=8:h=8:c=white"), 200,
        150);
    // The thumbnail follows the 200x150 screen, not the 80x60 frame: unchanged at edge 256, and
    // 100x75 at edge 100.
    for (const auto& [edge, width, height] : {std::tuple{256u, 200, 150}, std::tuple{100u, 100, 75}}) {
        SCOPED_TRACE(edge);
        const Thumbnail t = Request(RequestProtocol::NamelessStream, "wide-screen.gif", gif, edge);
        ASSERT_EQ(t.result, S_OK);
        EXPECT_EQ(t.width, width);
        EXPECT_EQ(t.height, height);
        // The first frame covers the top-left part of the screen.
        EXPECT_TRUE(NearColour(t.At(width / 5, height / 5), kRed, 8)) << std::hex << t.At(width / 5, height / 5);
    }
}

// A PCX header for an 8-bit, run-length picture of the given size, line length, planes and
// horizontal and vertical resolution fields.
Bytes PcxHeader(uint16_t width, uint16_t height, uint16_t bytesPerLine, uint8_t planes, uint16_t horizontal = 72,
                uint16_t vertical = 72) {
    // Bytes 0 to 3 hold a version 5, run-length, 8-bit head. The window's minimum corner is at 0,0
    // and its maximum at width-1, height-1, followed by the two resolution fields. The plane count
    // is at byte 65, the line length at 66, and a palette word of 1 at 68; the header is padded to
    // 128 bytes.
    Bytes header{0x0A, 5, 1, 8};
    PutU16(header, 0, false);
    PutU16(header, 0, false);
    PutU16(header, static_cast<uint16_t>(width - 1), false);
    PutU16(header, static_cast<uint16_t>(height - 1), false);
    PutU16(header, horizontal, false);
    PutU16(header, vertical, false);
    header.resize(65, 0);
    header.push_back(planes);
    PutU16(header, bytesPerLine, false);
    PutU16(header, 1, false);
    header.resize(128, 0);
    return header;
}

// A one-colour (kSolid) 8-bit PCX with a 256-colour palette, every line stored as literals.
Bytes SolidPcx(uint16_t width, uint16_t height, uint16_t horizontal, uint16_t vertical) {
    // Line lengths are rounded up to even: width 3 gives 4, while 320 stays 320.
    const uint16_t bytesPerLine = static_cast<uint16_t>((width + 1) & ~1);
    Bytes pcx = PcxHeader(width, height, bytesPerLine, 1, horizontal, vertical);
    // Every pixel is index 1, a byte below 0xC0 and so not a run count.
    pcx.insert(pcx.end(), size_t{bytesPerLine} * height, 0x01);
    // 0x0C marks the 768-byte palette at the end. Only entry 1 (bytes 3 to 5) is set, to kSolid.
    pcx.push_back(0x0C);
    Bytes palette(768, 0);
    palette[3] = kSolid >> 16;
    palette[4] = (kSolid >> 8) & 0xFF;
    palette[5] = kSolid & 0xFF;
    Append(pcx, palette);
    return pcx;
}

// Resolution fields are ignored for shape. 320x200 with fields 320 and 200 fits as 256x160
// (200*256/320), 3x3 at 4:3 stays 3x3, and 300x100 at edge 150 becomes 150x50.
TEST_F(PictThumbTest, PcxResolutionFieldsDoNotChangeThePixelShape) {
    struct Case {
        const char* name;
        uint16_t width, height, horizontal, vertical;
        UINT edge;
        int thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {"cga_screen_size", 320, 200, 320, 200, 256, 256, 160}, {"three_by_three_at_4_3", 3, 3, 4, 3, 256, 3, 3},
        {"taller_resolution", 40, 30, 75, 150, 256, 40, 30},    {"no_resolution", 40, 30, 0, 0, 256, 40, 30},
        {"square_resolution", 300, 100, 96, 96, 150, 150, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Thumbnail t = Request(RequestProtocol::NamelessStream, std::string(c.name) + ".pcx",
                                    SolidPcx(c.width, c.height, c.horizontal, c.vertical), c.edge);
        ASSERT_EQ(t.result, S_OK);
        EXPECT_EQ(t.width, c.thumbWidth);
        EXPECT_EQ(t.height, c.thumbHeight);
        ExpectCentre(t, kSolid, 2);  // scaled pictures may round by one
    }
}

// A mustFail case has to give E_NOTIMPL. Any other case may succeed with a thumbnail inside the
// edge, or fail with E_NOTIMPL, but never anything else.
TEST_F(PictThumbTest, DamagedPicturesFailCleanlyOrGiveASanePicture) {
    const Bytes jpeg = QuadrantJpeg(320, 240);
    const Bytes gif = MakeFixture("plain.gif", "-f lavfi -i color=red:s=32x32 -frames:v 1");
    const Bytes footer = TgaFooter();

    struct Case {
        std::string name;
        Bytes bytes;
        bool mustFail;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated_jpeg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), false});
    cases.push_back({"jpeg_head_only", Bytes(jpeg.begin(), jpeg.begin() + 40), true});
    // A 65535x1321 screen must be refused, while the 8000x40 one may still give a thumbnail.
    cases.push_back({"gif_hostile_screen", WithGifScreen(gif, 65535, 1321), true});
    cases.push_back({"gif_screen_wider_than_tall", WithGifScreen(gif, 8000, 40), false});
    cases.push_back({"gif_empty_screen", WithGifScreen(gif, 0, 0), true});
    cases.push_back({"gif_screen_without_height", WithGifScreen(gif, 300, 0), true});
    cases.push_back({"gif_header_only", Bytes(gif.begin(), gif.begin() + 8), true});
    // Lines claim far fewer bytes than the width needs, and runs spill over them.
    Bytes pcxShortLines = PcxHeader(1000, 10, 1, 1);
    // 1000 pixels wide with one byte per line, fed runs of 63 bytes of 0x7F.
    for (int i = 0; i < 200; ++i) Append(pcxShortLines, {0xFF, 0x7F});
    cases.push_back({"pcx_lines_shorter_than_width", pcxShortLines, true});
    // Lines of 65535 bytes over 4 planes, but only 400 bytes of data.
    Bytes pcxHugeLines = PcxHeader(16, 16, 65535, 4);
    for (int i = 0; i < 200; ++i) Append(pcxHugeLines, {0xFF, 0x11});
    cases.push_back({"pcx_huge_lines_little_data", pcxHugeLines, false});
    // The first 70 of the 128 header bytes.
    cases.push_back({"pcx_header_cut", Bytes(pcxShortLines.begin(), pcxShortLines.begin() + 70), true});
    // The TGA footer alone: named a TGA by sniffing, with no picture in front of it.
    cases.push_back({"tga_footer_only", Bytes(footer.begin() + 8, footer.end()), true});
    // Eight head bytes of a TGA, then the whole 26-byte footer, with no picture between.
    Bytes tinyTga{0, 0, 2, 0, 0, 0, 0, 0};
    Append(tinyTga, footer);
    cases.push_back({"tga_footer_on_tiny_file", tinyTga, true});
    cases.push_back({"empty", {}, true});
    cases.push_back({"noise", Bytes(4096, 0x5A), true});
    cases.push_back({"png_signature_only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, true});
    Bytes tiffLoop{'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
    // An entry count of 0 and a next-directory offset of 8, which is this same directory.
    Append(tiffLoop, {0x00, 0x00, 0x08, 0x00, 0x00, 0x00});  // a directory that points at itself
    cases.push_back({"tiff_self_referencing_directory", tiffLoop, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture name has no extension, and the nameless request never passes it, so only the
        // contents decide.
        const Thumbnail t = Request(RequestProtocol::NamelessStream, c.name, c.bytes, 256);
        if (c.mustFail) {
            EXPECT_EQ(t.result, E_NOTIMPL);
        } else if (t.result == S_OK) {
            EXPECT_GT(t.width, 0);
            EXPECT_GT(t.height, 0);
            EXPECT_LE(t.width, 256);
            EXPECT_LE(t.height, 256);
        } else {
            EXPECT_EQ(t.result, E_NOTIMPL);
        }
    }
}

TEST_F(PictThumbTest, LogsTheOrientationFoundAndTheOutcome) {
    root_.CaptureDebugOutput();
    // The handler's diagnostic log, in the registry view PictThumb reads.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const Bytes jpeg = QuadrantJpeg(64, 32);
    ASSERT_EQ(Request(RequestProtocol::NamelessStream, "seven.jpg", SpliceAfterSoi(jpeg, ExifApp1(7)), 256).result,
              S_OK);
    // Only the first 40 bytes of the JPEG, so the second request fails and logs the failure line.
    ASSERT_EQ(Request(RequestProtocol::NamelessStream, "cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 40), 256).result,
              E_NOTIMPL);

    const std::string lines = root_.DebugOutput();
    // The logged name is image.jpg, the hint GuessImageLocation gives for JPEG bytes, because the
    // nameless request never passes seven.jpg. The size logged is the edge.
    EXPECT_NE(lines.find("Start processing image.jpg. Size = 256"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Jpeg detected. Determined orientation: 7"), std::string::npos);
    EXPECT_NE(lines.find("Processing succeeded"), std::string::npos);
    // Both outcomes must appear, one from each request, in the same captured output.
    EXPECT_NE(lines.find("Processing failed"), std::string::npos);
}

}  // namespace
}  // namespace peekora_test
