// Still pictures through the media input: decoded once, sized from the decoded picture when the
// open did not learn the size, and refused when the header claims more pixels than the decoder
// may allocate.
#include <gtest/gtest.h>
#include <zlib.h>

#include "MediaTestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace peekora_test {
namespace {

class StillPictureTest : public MediaTest {
protected:
    // Opens `path` as a still image and runs the reading loop with the key-frame rule on, as
    // the image handler does. The loop's result; the bitmap's size in *width x *height.
    int32_t ReadStill(const std::string& path, uint32_t edge, int32_t* width, int32_t* height,
                      int32_t* streamWidthAfterOpen = nullptr) {
        OpenedInput opened(path, kMediaImage);
        const int32_t open = opened.Open();
        if (open < 0) return open;
        if (streamWidthAfterOpen) *streamWidthAfterOpen = opened.input->SelectedStream()->codecpar->width;
        auto provider = MakeProvider();
        HBITMAP bitmap = nullptr;
        bool faulted = true;
        const int32_t result = opened.input->ReadThumbnail(*provider, edge, &bitmap, &faulted, false);
        EXPECT_FALSE(faulted) << path;
        EXPECT_EQ(result >= 0, bitmap != nullptr) << path;
        *width = *height = 0;
        if (bitmap) {
            BITMAP info{};
            GetObjectW(bitmap, sizeof(info), &info);
            *width = info.bmWidth;
            *height = info.bmHeight;
            DeleteObject(bitmap);
        }
        return result;
    }
};

void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
    const auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    };
    put32(static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(data.size() + 4))));
}

// A PNG of the given header. With `withPixels`, the picture data is whole: every row (a filter
// byte and its packed pixels) is zero, which compresses to almost nothing even for a huge
// picture; without it, the file ends after the header.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, bool withPixels) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
    }
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    if (withPixels) {
        const size_t channels = colourType == 2 ? 3 : 1;
        const size_t rowBytes = 1 + (width * channels * bitDepth + 7) / 8;
        const std::vector<uint8_t> raw(rowBytes * height, 0);
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<uint8_t> compressed(size);
        EXPECT_EQ(compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
        compressed.resize(size);
        PutChunk(png, "IDAT", compressed);
    }
    PutChunk(png, "IEND", {});
    return png;
}

TEST_F(StillPictureTest, PicturesWithoutASizeBeforeDecodingAreSizedFromTheirOneDecode) {
    struct Case {
        const char* name;
        const char* args;
        uint32_t edge;
        int32_t width, height;
    } cases[] = {
        {"wide.png", "-f lavfi -i testsrc2=size=400x100 -frames:v 1", 256, 256, 64},
        {"tall.bmp", "-f lavfi -i testsrc2=size=60x300 -frames:v 1", 100, 20, 100},
        {"small.png", "-f lavfi -i testsrc2=size=40x20 -frames:v 1", 256, 40, 20},  // never enlarged
        {"narrow-pixels.png", "-f lavfi -i testsrc2=size=200x100 -vf setsar=1/2 -frames:v 1", 256, 200, 200},
        {"first-frame.gif", "-f lavfi -i testsrc2=size=64x48:rate=5:duration=1", 256, 64, 48},
    };
    for (const Case& c : cases) {
        const std::string path = Fixture(c.name, c.args);
        int32_t width = 0;
        int32_t height = 0;
        int32_t widthAfterOpen = -1;
        EXPECT_GE(ReadStill(path, c.edge, &width, &height, &widthAfterOpen), 0) << c.name;
        EXPECT_EQ(widthAfterOpen, 0) << c.name << ": the open decoded the picture to learn its size";
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST_F(StillPictureTest, JpegKnowsItsFullSizeAtTheOpen) {
    // Reduced-resolution decoding needs the size before the decoder opens.
    const std::string photo = Fixture("photo.jpg", "-f lavfi -i testsrc2=size=640x480 -frames:v 1");
    int32_t width = 0;
    int32_t height = 0;
    int32_t widthAfterOpen = 0;
    EXPECT_GE(ReadStill(photo, 128, &width, &height, &widthAfterOpen), 0);
    EXPECT_EQ(widthAfterOpen, 640);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
}

TEST_F(StillPictureTest, HeadersClaimingMorePixelsThanTheLimitFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool succeeds;
    } cases[] = {
        {"header of 30000 x 30000 colour pixels without data", Png(30000, 30000, 8, 2, false), false},
        // Whole and only 13 MB decoded, yet beyond the 100-megapixel limit of any decode.
        {"whole 10240 x 10240 one-bit picture", Png(10240, 10240, 1, 0, true), false},
        {"whole 8192 x 8192 one-bit picture, within the limit", Png(8192, 8192, 1, 0, true), true},
    };
    const int before = peekora::LiveBitmapCount();
    for (const Case& c : cases) {
        const std::string path = root.File("claim.png");
        WriteFileBytes(path, c.bytes);
        int32_t width = 0;
        int32_t height = 0;
        const int32_t result = ReadStill(path, 256, &width, &height);
        EXPECT_EQ(result >= 0, c.succeeds) << c.name;
        EXPECT_EQ(width, c.succeeds ? 256 : 0) << c.name;
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

}  // namespace
}  // namespace peekora_test
