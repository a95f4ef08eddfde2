// The PNG file library: a picture with text chunks and a file mode written and read back, a bitmap
// of either row order written top row first, pictures of other colour types read as BGRA, and
// what a reader refuses (links, damage, too many pixels).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "peekora_test/MediaFixtures.h"
#include "peekora_test/Pixels.h"
#include "peekora_test/TempRoot.h"
#include "pngfile/PngFile.h"

namespace peekora_test {
namespace {

// A width x height picture whose pixel (x, y) is blue x, green y, red 7, alpha 255 - x.
peekora::Picture Gradient(UINT width, UINT height) {
    peekora::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bgra.resize(size_t{width} * height * 4);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            BYTE* p = picture.bgra.data() + (size_t{y} * width + x) * 4;
            p[0] = static_cast<BYTE>(x), p[1] = static_cast<BYTE>(y), p[2] = 7, p[3] = static_cast<BYTE>(255 - x);
        }
    }
    return picture;
}

using PngFileTest = RootTest;

TEST_F(PngFileTest, APictureWithTextAndModeIsReadBackExactly) {
    const std::string path = root_.File("picture.png");
    PngWriteOptions options;
    options.mode = 0600;
    options.text = {{"Thumb::URI", "file:///a%20b"}, {"Thumb::MTime", "1700000000"}, {"Software", "Peekora"}};
    std::string error;
    const peekora::Picture written = Gradient(40, 30);
    ASSERT_EQ(WritePicturePng(written, path, options, &error), PngWrite::kWritten) << error;

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    PngContents read;
    ASSERT_EQ(ReadPngFile(path, 40 * 30, &read), PngRead::kRead);
    EXPECT_EQ(read.picture.width, 40u);
    EXPECT_EQ(read.picture.height, 30u);
    EXPECT_EQ(read.picture.bgra, written.bgra);
    ASSERT_EQ(read.text.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.text[i].key, options.text[i].key);
        EXPECT_EQ(read.text[i].value, options.text[i].value);
    }
    // Only the picture is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_.Path()), {}), 1);
}

TEST_F(PngFileTest, ABitmapIsWrittenTopRowFirstInEitherRowOrder) {
    // A 3 x 2 bitmap whose first stored row is red and last blue: bottom-up it shows blue on top,
    // top-down red.
    constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    const int bitmapsBefore = peekora::LiveBitmapCount();
    for (const RowOrder& order : kRowOrders) {
        SCOPED_TRACE(order.name);
        const peekora::UniqueHBitmap bitmap = BitmapOfStoredRows(3, 2 * order.sign, {kRed, kBlue});
        ASSERT_TRUE(bitmap);
        const uint32_t top = order.firstRowOnTop ? kRed : kBlue, bottom = order.firstRowOnTop ? kBlue : kRed;

        const std::string path = root_.File(std::string(order.name) + ".png");
        std::string error;
        ASSERT_EQ(WriteBitmapPng(bitmap.Get(), path, &error), PngWrite::kWritten) << error;
        PngContents read;
        ASSERT_EQ(ReadPngFile(path, 6, &read), PngRead::kRead);
        ASSERT_EQ(read.picture.width, 3u);
        ASSERT_EQ(read.picture.height, 2u);
        for (UINT x = 0; x < 3; ++x) {
            EXPECT_EQ(PixelAt(read.picture, x, 0), top) << "top row, x " << x;
            EXPECT_EQ(PixelAt(read.picture, x, 1), bottom) << "bottom row, x " << x;
        }
    }
    std::string error;
    EXPECT_EQ(WriteBitmapPng(nullptr, root_.File("none.png"), &error), PngWrite::kFailed);
    EXPECT_FALSE(std::filesystem::exists(root_.File("none.png")));
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore);
}

TEST_F(PngFileTest, OtherColourTypesAreReadAsOpaqueBgra) {
    // 6 x 4 pictures, the left half one colour and the right half another (0xRRGGBB), given to
    // ffmpeg as raw pixels and stored exactly: the grey ones are grey, the palette colours are
    // entries of the 3-3-2 palette ffmpeg writes, and the 16-bit samples are stored as they are.
    struct Case {
        const char* name;
        const char* pixelFormat;
        uint32_t left, right;
    };
    const Case kCases[] = {{"grey", "gray", 0x404040, 0xC0C0C0},
                           {"rgb", "rgb24", 0xC83214, 0x1E64B4},
                           {"palette", "pal8", 0xFC0000, 0x0000FF},
                           {"16-bit", "rgb48be", 0xC83214, 0x1E64B4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A 16-bit sample gets a low byte of its own (its high byte + 0x20), which truncating and
        // rounding to 8 bits both take back to the high byte.
        const bool wide = std::string(c.pixelFormat) == "rgb48be";
        std::vector<uint8_t> raw, expected;
        for (int pixel = 0; pixel < 6 * 4; ++pixel) {
            const uint32_t rgb = pixel % 6 < 3 ? c.left : c.right;
            for (int shift : {16, 8, 0}) {
                raw.push_back(uint8_t(rgb >> shift));
                if (wide) raw.push_back(uint8_t((rgb >> shift) + 0x20));
            }
            expected.insert(expected.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255});
        }
        const std::string rawFile = root_.File(std::string(c.name) + ".raw");
        WriteFileBytes(rawFile, raw);
        const std::string file = MakeMediaFixture(root_.Path(), std::string(c.name) + ".png",
                                                  std::string("-f rawvideo -pix_fmt ") + (wide ? "rgb48be" : "rgb24") +
                                                      " -s 6x4 -i '" + rawFile + "' -pix_fmt " + c.pixelFormat);
        PngContents read;
        ASSERT_EQ(ReadPngFile(file, 1000, &read), PngRead::kRead);
        ASSERT_EQ(read.picture.width, 6u);
        ASSERT_EQ(read.picture.height, 4u);
        EXPECT_EQ(read.picture.bgra, expected);
    }
}

TEST_F(PngFileTest, TheReaderRefusesLinksDamageAndTooManyPixels) {
    const std::string good = root_.File("good.png");
    std::string error;
    ASSERT_EQ(WritePicturePng(Gradient(50, 40), good, PngWriteOptions{}, &error), PngWrite::kWritten) << error;
    const std::vector<uint8_t> bytes = ReadFileBytes(good);

    const std::string truncated = root_.File("truncated.png");
    WriteFileBytes(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    std::vector<uint8_t> flipped = bytes;
    flipped[bytes.size() / 2] ^= 0xFF;  // a CRC or zlib error in the pixels
    const std::string corrupt = root_.File("corrupt.png");
    WriteFileBytes(corrupt, flipped);
    const std::string text = root_.File("text.png");
    WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    const std::string link = root_.File("link.png");
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);

    struct Case {
        const char* name;
        std::string path;
        uint64_t maxPixels;
        PngRead expected;
    };
    const Case kCases[] = {
        {"whole", good, 2000, PngRead::kRead},
        {"one pixel over the limit", good, 1999, PngRead::kTooLarge},
        {"truncated", truncated, 2000, PngRead::kDamaged},
        {"corrupt", corrupt, 2000, PngRead::kDamaged},
        {"no png", text, 2000, PngRead::kDamaged},
        {"symbolic link", link, 2000, PngRead::kRefused},
        {"folder", root_.Path(), 2000, PngRead::kRefused},
        {"missing", root_.File("missing.png"), 2000, PngRead::kMissing},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PngContents read;
        EXPECT_EQ(ReadPngFile(c.path, c.maxPixels, &read), c.expected);
    }
}

TEST_F(PngFileTest, WithoutPlaceholderFillingAnEmptyFileIsReplacedNotWrittenInPlace) {
    const std::string path = root_.File("entry.png");
    WriteFileBytes(path, {});
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    PngWriteOptions options;
    options.fillPlaceholder = false;
    std::string error;
    ASSERT_EQ(WritePicturePng(Gradient(4, 4), path, options, &error), PngWrite::kWritten) << error;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_GT(after.st_size, 0);
}

}  // namespace
}  // namespace peekora_test
