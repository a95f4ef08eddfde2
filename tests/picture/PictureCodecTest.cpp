// The runtime's picture codec: decoding generated pictures of every common format, refusing
// damaged and oversized ones, resampling, composing bitmaps, and reading bitmaps back in either row
// order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "peekora_test/Pixels.h"
#include "peekora_test/TempRoot.h"
#include "platform/platform.h"

namespace peekora_test {
namespace {

using peekora::Picture;
using Bytes = std::vector<BYTE>;

// Records the live bitmap count in SetUp and expects the same count in TearDown. Any test that
// leaves a bitmap alive fails even when its own assertions pass.
class PictureCodecTest : public RootTest {
protected:
    void SetUp() override { bitmapsBefore_ = peekora::LiveBitmapCount(); }
    void TearDown() override { EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_); }

    // A 64x32 picture of four 32x16 quadrants: red, lime / blue, white, made by the ffmpeg tool.
    Bytes Quadrants(const std::string& extension, const std::string& options = "") {
        return Generate(extension,
                        "-f lavfi -i color=red:s=32x16 -f lavfi -i color=lime:s=32x16 -f lavfi -i color=blue:s=32x16 "
                        "-f lavfi -i color=white:s=32x16 -filter_complex "
                        "\"[0][1]hstack[top];[2][3]hstack[bottom];[top][bottom]vstack\" " +
                            options);
    }

    // Runs ffmpeg with `input` and writes one frame to a file named by `extension`, so ffmpeg
    // chooses the output format from the extension. A failed command is only reported, and the
    // bytes of whatever file exists are returned, possibly none. The format test checks for that
    // with ASSERT_FALSE(bytes.empty()).
    Bytes Generate(const std::string& extension, const std::string& input) {
        const std::string file = root_.File("fixture." + extension);
        const std::string command = "ffmpeg -nostdin -loglevel error -y " + input + " -frames:v 1 \"" + file + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    int bitmapsBefore_ = 0;
};

// Compares all four channels separately within the same tolerance, and labels each failure with
// `where`.
void ExpectColour(uint32_t word, const Rgba& expected, int tolerance, const std::string& where) {
    const Rgba actual = ChannelsOf(word);
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

constexpr Rgba kRed{255, 0, 0, 255}, kLime{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// Samples one point well inside each 32x16 quadrant, at (8,4), (56,4), (8,28) and (56,28). The
// points stay away from the seams, so blur or compression bleeding along the quadrant edges does
// not count.
void ExpectQuadrants(const Picture& p, int tolerance, const std::string& label) {
    ASSERT_EQ(p.width, 64u) << label;
    ASSERT_EQ(p.height, 32u) << label;
    ASSERT_EQ(p.bgra.size(), 64u * 32u * 4u) << label;
    ExpectColour(PixelAt(p, 8, 4), kRed, tolerance, label + " top left");
    ExpectColour(PixelAt(p, 56, 4), kLime, tolerance, label + " top right");
    ExpectColour(PixelAt(p, 8, 28), kBlue, tolerance, label + " bottom left");
    ExpectColour(PixelAt(p, 56, 28), kWhite, tolerance, label + " bottom right");
}

TEST_F(PictureCodecTest, DecodesEveryCommonFormatWithItsColoursInPlace) {
    struct Case {
        std::string extension;
        std::string options;
        int tolerance;
    };
    // The tolerance grows with how lossy each format's encoding is, and JPEG has the loosest.
    const Case cases[] = {
        // The colour source is converted from YUV, so even lossless files hold 253 for 255.
        {"png", "", 3},
        {"jpg", "-q:v 2", 12},
        {"bmp", "", 3},
        {"gif", "", 8},
        {"tiff", "", 3},
        {"webp", "-lossless 1", 4},
        {"ppm", "", 3},  // no signature of its own: read through the
                         // picture demuxers
        {"pcx", "", 3},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Quadrants(c.extension, c.options);
        ASSERT_FALSE(bytes.empty()) << c.extension;
        Picture picture;
        // Decoding must return exactly S_OK, not merely some success code.
        ASSERT_EQ(peekora::DecodePicture(bytes.data(), bytes.size(), &picture), S_OK) << c.extension;
        ExpectQuadrants(picture, c.tolerance, c.extension);
    }
}

TEST_F(PictureCodecTest, KeepsStraightAlpha) {
    const Bytes bytes = Generate("png", "-f lavfi -i color=c=red@0.5:s=8x8,format=rgba");
    Picture picture;
    ASSERT_EQ(peekora::DecodePicture(bytes.data(), bytes.size(), &picture), S_OK);
    ExpectColour(PixelAt(picture, 3, 3), {255, 0, 0, 128}, 1, "half transparent red");
}

TEST_F(PictureCodecTest, RefusesDamagedBytesWithoutAPicture) {
    const Bytes png = Quadrants("png");
    const Bytes bmp = Quadrants("bmp");
    const Bytes gif = Quadrants("gif");
    ASSERT_GT(png.size(), 100u);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes garbage(4000);
    // Deterministic filler, so a failure repeats the same way on every run.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<BYTE>(i * 7919 + 13);
    Bytes pngGarbage(png.begin(), png.begin() + 33);  // signature and header, then noise
    pngGarbage.insert(pngGarbage.end(), garbage.begin(), garbage.end());
    // Keeps only the first third of the file: the header survives, but most of the pixel data is
    // gone.
    Bytes bmpShortPixels(bmp.begin(), bmp.begin() + static_cast<long>(bmp.size() / 3));
    const Case cases[] = {
        {"one byte", {0x89}},
        {"noise", garbage},
        {"png signature only", Bytes(png.begin(), png.begin() + 8)},
        {"png header then noise", pngGarbage},
        {"png cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"jpeg markers only", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}},
        {"bmp pixels missing", bmpShortPixels},
        {"gif header only", Bytes(gif.begin(), gif.begin() + 13)},
        {"tiff header pointing nowhere", {'I', 'I', '*', 0, 0xF0, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        Picture picture;
        // Set to a non-zero value first, so the check below proves that a failed decode resets the
        // output rather than just leaving it alone.
        picture.width = 99;
        EXPECT_EQ(peekora::DecodePicture(c.bytes.data(), c.bytes.size(), &picture), E_FAIL) << c.name;
        EXPECT_EQ(picture.width, 0u) << c.name;
        EXPECT_TRUE(picture.bgra.empty()) << c.name;
    }
    Picture picture;
    // An empty input fails like a damaged one. A null output pointer is reported separately, as
    // E_POINTER, even with good bytes.
    EXPECT_EQ(peekora::DecodePicture(nullptr, 0, &picture), E_FAIL);
    EXPECT_EQ(peekora::DecodePicture(png.data(), png.size(), nullptr), E_POINTER);
}

void PutBe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (24 - 8 * i));
}
void PutLe(Bytes& b, size_t at, uint32_t v, int count) {
    for (int i = 0; i < count; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

TEST_F(PictureCodecTest, RefusesPicturesDeclaredLargerThanTheLimit) {
    Bytes png = Quadrants("png");
    // Overwrites the big-endian width and height fields of the PNG header.
    PutBe32(png, 16, 20000);
    PutBe32(png, 20, 20000);  // 400 million pixels
    Bytes bmp = Quadrants("bmp");
    // Makes the BMP header declare 100000 pixels wide, little-endian, in 4-byte fields.
    PutLe(bmp, 18, 100000, 4);
    PutLe(bmp, 22, static_cast<uint32_t>(-100000), 4);  // top-down rows
    Bytes gif = Quadrants("gif");
    // Makes the GIF screen 65535 by 65535, in its 2-byte little-endian fields.
    PutLe(gif, 6, 65535, 2);
    PutLe(gif, 8, 65535, 2);
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF,
                        0xF0, 0xFF, 0xF0, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    struct Case {
        const char* name;
        // Held by reference: the cases borrow the vectors above, which live until the end of the
        // test.
        const Bytes& bytes;
    };
    const Case cases[] = {{"png", png}, {"bmp", bmp}, {"gif", gif}, {"jpeg", jpeg}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        // E_OUTOFMEMORY rather than E_FAIL separates a picture that is too large from a damaged
        // one. The output must stay empty either way.
        EXPECT_EQ(peekora::DecodePicture(c.bytes.data(), c.bytes.size(), &picture), E_OUTOFMEMORY);
        EXPECT_TRUE(picture.bgra.empty());
    }
}

// Repeats the colour width * height times in B, G, R, A byte order, so bgra.size() is always width
// * height * 4.
Picture Solid(UINT width, UINT height, Rgba colour) {
    Picture p;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < size_t{width} * height; ++i)
        p.bgra.insert(p.bgra.end(), {static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g),
                                     static_cast<BYTE>(colour.r), static_cast<BYTE>(colour.a)});
    return p;
}

TEST_F(PictureCodecTest, DecodesForAThumbnailNoLargerThanItNeedsAndWithinItsPixelLimit) {
    const Bytes jpeg = Generate("jpg", "-f lavfi -i testsrc2=size=2048x1536");
    const Bytes png = Quadrants("png");
    struct Case {
        const char* name;
        const Bytes* bytes;
        peekora::DecodeLimits limits;
        HRESULT expected;
        UINT width;
        UINT height;
    } cases[] = {
        {"JPEG at 1/8 still covers 256", &jpeg, {256, 1000}, S_OK, 256, 192},
        {"JPEG at 1/4 for 300", &jpeg, {300, 1000}, S_OK, 512, 384},
        {"JPEG at full size without an edge", &jpeg, {0, peekora::kMaxPicturePixels}, S_OK, 2048, 1536},
        {"JPEG at full size above the limit", &jpeg, {0, 2048 * 1536 - 1}, E_OUTOFMEMORY, 0, 0},
        {"PNG inside the limit", &png, {256, 64 * 32}, S_OK, 64, 32},
        {"PNG above the limit", &png, {256, 64 * 32 - 1}, E_OUTOFMEMORY, 0, 0},
    };
    // The first limit is the edge the thumbnail needs. For 256, the 2048x1536 JPEG is decoded at
    // 1/8, giving 256x192, whose width still reaches 256. For 300, 1/8 would give only 256 pixels
    // of width, so 1/4 is used, giving 512x384. The PNG passes at exactly 64*32 and fails one
    // below, so reaching the second limit is allowed. A refused decode leaves the size at 0x0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        EXPECT_EQ(peekora::DecodePicture(c.bytes->data(), c.bytes->size(), &picture, c.limits), c.expected);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
}

TEST_F(PictureCodecTest, ScalesDownAndUpKeepingTheLayout) {
    const Bytes png = Quadrants("png");
    Picture picture;
    ASSERT_EQ(peekora::DecodePicture(png.data(), png.size(), &picture), S_OK);
    // Covers a smaller size, a larger size and the same size. Sampling one eighth in from each
    // corner lands inside each quadrant at every size. For example, at 16x8 the points are (2,1),
    // (13,1), (2,6) and (13,6).
    for (const auto& [width, height] : {std::pair<UINT, UINT>{16, 8}, {256, 128}, {64, 32}}) {
        Picture scaled;
        ASSERT_EQ(peekora::ScalePicture(picture, width, height, &scaled), S_OK);
        ASSERT_EQ(scaled.width, width);
        ASSERT_EQ(scaled.height, height);
        ASSERT_EQ(scaled.bgra.size(), size_t{width} * height * 4);
        const std::string label = std::to_string(width) + "x" + std::to_string(height);
        ExpectColour(PixelAt(scaled, width / 8, height / 8), kRed, 2, label);
        ExpectColour(PixelAt(scaled, width - 1 - width / 8, height / 8), kLime, 2, label);
        ExpectColour(PixelAt(scaled, width / 8, height - 1 - height / 8), kBlue, 2, label);
        ExpectColour(PixelAt(scaled, width - 1 - width / 8, height - 1 - height / 8), kWhite, 2, label);
    }
    Picture tiny;
    // Even a 1x1 target yields one pixel of four bytes.
    ASSERT_EQ(peekora::ScalePicture(picture, 1, 1, &tiny), S_OK);
    EXPECT_EQ(tiny.bgra.size(), 4u);
}

TEST_F(PictureCodecTest, ScalingDoesNotDarkenEdgesNextToTransparentPixels) {
    Picture p;
    p.width = 4;
    p.height = 1;
    p.bgra = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};  // opaque red beside transparent black
    Picture scaled;
    ASSERT_EQ(peekora::ScalePicture(p, 16, 1, &scaled), S_OK);
    // Requires at least one pixel of partial alpha, so the test really crosses the blended edge.
    // It cannot pass on output that is only fully opaque or fully transparent.
    bool sawPartial = false;
    for (UINT x = 0; x < 16; ++x) {
        const Rgba px = ChannelsOf(PixelAt(scaled, x, 0));
        // Every pixel that keeps any real opacity must still read as pure red. Blending colour
        // with the transparent black neighbour without regard to alpha would pull red down and
        // show here.
        if (px.a < 8) continue;  // too faint to carry a colour reliably
        sawPartial |= px.a < 250;
        EXPECT_GE(px.r, 240) << "x=" << x << " alpha " << px.a;
        EXPECT_LE(px.g + px.b, 16) << "x=" << x;
    }
    EXPECT_TRUE(sawPartial);
}

TEST_F(PictureCodecTest, ScaleRejectsBadArguments) {
    const Picture p = Solid(4, 4, kRed);
    Picture out;
    // The cases are: zero target sizes, an empty source, and a source one byte short of width *
    // height * 4, all E_INVALIDARG. Then a 20000x20000 target, which is 400 million pixels, gives
    // E_OUTOFMEMORY, and a null output gives E_POINTER.
    EXPECT_EQ(peekora::ScalePicture(p, 0, 4, &out), E_INVALIDARG);
    EXPECT_EQ(peekora::ScalePicture(p, 4, 0, &out), E_INVALIDARG);
    EXPECT_EQ(peekora::ScalePicture(Picture{}, 4, 4, &out), E_INVALIDARG);
    Picture inconsistent = p;
    inconsistent.bgra.pop_back();
    EXPECT_EQ(peekora::ScalePicture(inconsistent, 4, 4, &out), E_INVALIDARG);
    EXPECT_EQ(peekora::ScalePicture(p, 20000, 20000, &out), E_OUTOFMEMORY);
    EXPECT_EQ(peekora::ScalePicture(p, 4, 4, nullptr), E_POINTER);
}

// Lets unique_ptr call DeleteObject on every exit path, including a failed ASSERT, so TearDown's
// bitmap count stays balanced.
struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
using BitmapPtr = std::unique_ptr<HBITMAP__, BitmapDeleter>;

// The pixel word at `x` of the row stored `row`-th in memory (whatever the picture's row order).
uint32_t StoredPixel(const BITMAP& bm, int row, int x) {
    // Steps rows by bmWidthBytes, the stored stride, then joins four bytes little-endian. Byte 0,
    // the blue byte, lands in the low bits and alpha lands in the top byte.
    const BYTE* q = static_cast<const BYTE*>(bm.bmBits) + static_cast<size_t>(row) * bm.bmWidthBytes + x * 4;
    return uint32_t{q[0]} | (uint32_t{q[1]} << 8) | (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 24);
}

TEST_F(PictureCodecTest, BitmapIsBottomUpAndComposedOverTheBackground) {
    // 2x2: top row opaque red, transparent; bottom row half-transparent blue, opaque lime.
    Picture p;
    p.width = 2;
    p.height = 2;
    p.bgra = {0, 0, 255, 255, 10, 20, 30, 0, 255, 0, 0, 128, 0, 255, 0, 255};
    struct Case {
        uint32_t background;
        Rgba transparent, halfBlue;
    };
    // The top byte of the background word is its alpha. Half-transparent blue over transparent
    // white keeps alpha 128 and lets about half of the white through: red and green become 127
    // while blue stays 255. Over opaque black, the blue becomes 128 and alpha becomes 255.
    const Case cases[] = {
        {0x00FFFFFF, {255, 255, 255, 0}, {127, 127, 255, 128}},  // white, itself transparent
        {0xFF000000, {0, 0, 0, 255}, {0, 0, 128, 255}},          // opaque black
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap(peekora::CreateBitmapFromPicture(p, c.background));
        ASSERT_TRUE(bitmap);
        // Exactly one new live bitmap exists while this one is held. BitmapPtr frees it at the end
        // of each iteration.
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_ + 1);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(bitmap.get(), sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        EXPECT_EQ(bm.bmWidth, 2);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        ASSERT_NE(bm.bmBits, nullptr);
        // The first stored row is the picture's bottom row.
        ExpectColour(StoredPixel(bm, 0, 0), c.halfBlue, 1, "bottom left");
        ExpectColour(StoredPixel(bm, 0, 1), kLime, 0, "bottom right");
        ExpectColour(StoredPixel(bm, 1, 0), kRed, 0, "top left");
        ExpectColour(StoredPixel(bm, 1, 1), c.transparent, 1, "top right");
    }
}

TEST_F(PictureCodecTest, NoBitmapForAnInvalidPicture) {
    // Eight bytes where 3x3 needs 36 makes the picture inconsistent.
    Picture broken = Solid(3, 3, kRed);
    broken.bgra.resize(8);
    EXPECT_EQ(peekora::CreateBitmapFromPicture(broken, 0), nullptr);
    EXPECT_EQ(peekora::CreateBitmapFromPicture(Picture{}, 0), nullptr);
    // Neither refused picture may leave a bitmap behind.
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_);
}

// Words in the byte order StoredPixel reads: alpha in the top byte, then red, green and blue.
constexpr uint32_t kRedWord = 0xFFFF0000, kLimeWord = 0xFF00FF00, kBlueWord = 0xFF0000FF;
// Colour bytes under a zero alpha: a straight-alpha copy keeps them.
constexpr uint32_t kHiddenWord = 0x00123456;

TEST_F(PictureCodecTest, PictureFromBitmapShowsTheTopRowFirstInEitherRowOrder) {
    const std::vector<uint32_t> stored = {kRedWord, kLimeWord, kHiddenWord, kBlueWord};
    struct Case {
        const char* name;
        LONG height;
        std::vector<uint32_t> shown;  // top to bottom
    } const cases[] = {
        {"bottom-up: the first stored row is the bottom one", 4, {kBlueWord, kHiddenWord, kLimeWord, kRedWord}},
        {"top-down: the first stored row is the top one", -4, {kRedWord, kLimeWord, kHiddenWord, kBlueWord}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A positive height gives bottom-up rows and a negative one gives top-down rows. The
        // expectations below need both columns of each row to carry that row's word.
        const peekora::UniqueHBitmap bitmap = BitmapOfStoredRows(2, c.height, stored);
        ASSERT_TRUE(bitmap);
        Picture picture;
        ASSERT_TRUE(peekora::PictureFromBitmap(bitmap.Get(), &picture));
        ASSERT_EQ(picture.width, 2u);
        ASSERT_EQ(picture.height, 4u);
        for (UINT y = 0; y < 4; ++y) {
            // kHiddenWord must come back with its colour bytes intact under zero alpha, so the
            // conversion neither premultiplies nor clears them.
            EXPECT_EQ(PixelAt(picture, 0, y), c.shown[y]) << "row " << y;
            EXPECT_EQ(PixelAt(picture, 1, y), c.shown[y]) << "row " << y;
        }
    }
}

TEST_F(PictureCodecTest, BitmapFromPictureIsBottomUpAndReadsBackUnchanged) {
    Picture p;
    p.width = 2;
    p.height = 3;
    // The rows from top to bottom are (red, lime), (hidden, hidden) and (blue, red). Bottom-up
    // storage therefore puts the (blue, red) row first in memory.
    for (uint32_t word : {kRedWord, kLimeWord, kHiddenWord, kHiddenWord, kBlueWord, kRedWord}) {
        for (int shift = 0; shift < 32; shift += 8) p.bgra.push_back(static_cast<BYTE>(word >> shift));
    }
    const BitmapPtr bitmap(peekora::BitmapFromPicture(p));
    ASSERT_TRUE(bitmap);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(bitmap.get(), sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBmih.biHeight, 3) << "bottom-up rows";
    EXPECT_EQ(StoredPixel(section.dsBm, 0, 0), kBlueWord) << "the first stored row is the bottom one";
    Picture back;
    ASSERT_TRUE(peekora::PictureFromBitmap(bitmap.get(), &back));
    EXPECT_EQ(back.width, 2u);
    EXPECT_EQ(back.height, 3u);
    // The round trip must reproduce every byte, including the colour hidden under zero alpha.
    EXPECT_EQ(back.bgra, p.bgra);
}

TEST_F(PictureCodecTest, ConversionsRefuseWhatIsNoBitmapOrPicture) {
    Picture untouched = Solid(1, 1, kRed);
    const Picture before = untouched;
    EXPECT_FALSE(peekora::PictureFromBitmap(nullptr, &untouched));
    const HDC dc = CreateCompatibleDC(nullptr);
    // A device context is a GDI object but no bitmap; its stock bitmap is no DIB section.
    EXPECT_FALSE(peekora::PictureFromBitmap(reinterpret_cast<HBITMAP>(dc), &untouched));
    // The context's current bitmap is a real bitmap, but not a DIB section, and must also be
    // refused.
    EXPECT_FALSE(peekora::PictureFromBitmap(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), &untouched));
    DeleteDC(dc);
    // Every refusal leaves the output picture as it was.
    EXPECT_EQ(untouched.bgra, before.bgra);
    Picture broken = Solid(3, 3, kRed);
    broken.bgra.resize(8);
    EXPECT_EQ(peekora::BitmapFromPicture(broken), nullptr);
    EXPECT_EQ(peekora::BitmapFromPicture(Picture{}), nullptr);
}

TEST_F(PictureCodecTest, DecodeScaleAndBitmapLeaveNoBitmapBehind) {
    const Bytes jpeg = Quadrants("jpg");
    // Repeated three times, so a leak in any step would add up and show in the final count.
    for (int i = 0; i < 3; ++i) {
        Picture picture, scaled;
        ASSERT_EQ(peekora::DecodePicture(jpeg.data(), jpeg.size(), &picture), S_OK);
        ASSERT_EQ(peekora::ScalePicture(picture, 32, 16, &scaled), S_OK);
        BitmapPtr bitmap(peekora::CreateBitmapFromPicture(scaled, 0x00FFFFFF));
        ASSERT_TRUE(bitmap);
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_);
}

}  // namespace
}  // namespace peekora_test
