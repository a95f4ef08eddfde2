// JPEG bitmaps as movies keep them: DefineBits sharing the movie's JPEGTables, DefineBitsJPEG2
// with and without marker pairs to drop, and DefineBitsJPEG3 with a separate alpha plane, made
// from a JPEG the ffmpeg tool writes; JPEG data past the limit is refused, bytes after the
// picture's end are left out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "MovieDrawing.h"
#include "SwfLimits.h"
#include "SwfMovie.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/SwfBuilder.h"
#include "peekora_test/TempRoot.h"

namespace peekora_test {
namespace {

std::vector<uint8_t> Id(uint16_t id) {
    return {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
}

// A JPEG split as an encoder for movies writes it: the tables (quantisation and Huffman) between
// their own start and end markers, and the picture's start marker with everything else.
struct SplitJpeg {
    std::vector<uint8_t> tables, picture;
};

SplitJpeg Split(const std::vector<uint8_t>& jpeg) {
    SplitJpeg split;
    split.tables = {0xFF, 0xD8};
    split.picture = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (marker == 0xDA) break;  // start of scan: the rest is the picture
        auto& target = (marker == 0xDB || marker == 0xC4) ? split.tables : split.picture;
        target.insert(target.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    split.picture.insert(split.picture.end(), jpeg.begin() + at, jpeg.end());
    split.tables.insert(split.tables.end(), {0xFF, 0xD9});
    return split;
}

class SwfJpeg : public RootTest {
protected:
    void SetUp() override {
        jpeg_ = ReadFileBytes(SharedMedia("blue-32x32.jpg"));
        ASSERT_GT(jpeg_.size(), 100u);
    }
    // A movie with a white stage whose left half shows the bitmap `1` through a bitmap fill.
    std::unique_ptr<swf::Movie> MovieWith(const std::function<void(SwfBuilder&)>& defineBitmap) {
        SwfBuilder built(1280, 640, 1);
        defineBitmap(built);
        built.BitmapRectangle(2, 0, 0, 640, 640, 1, 20);
        built.Place(2, 1);
        built.ShowFrame();
        return swf::Movie::Load(built.Fws());
    }
    std::vector<uint8_t> jpeg_;
};

TEST_F(SwfJpeg, PictureSharesTheMovieTables) {
    const SplitJpeg split = Split(jpeg_);
    auto movie = MovieWith([&](SwfBuilder& built) {
        built.Tag(8, split.tables);
        std::vector<uint8_t> data = Id(1);
        data.insert(data.end(), split.picture.begin(), split.picture.end());
        built.Tag(6, data);
    });
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 64, 32);
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_TRUE(Near(frame.At(16, 16), 0xFF0000FF, 30)) << std::hex << frame.At(16, 16);
    EXPECT_EQ(frame.At(48, 16), 0xFFFFFFFFu) << "the stage beside the bitmap";
}

// Every way a movie keeps one JPEG gives the same picture: split between the movie's tables and
// the tag, whole in the tag, behind a dummy start-and-end pair, or as tables and picture joined
// by an end-and-start pair inside the tag.
TEST_F(SwfJpeg, EveryPackingGivesThePicture) {
    const SplitJpeg split = Split(jpeg_);
    std::vector<uint8_t> dummyPair = {0xFF, 0xD8, 0xFF, 0xD9};
    dummyPair.insert(dummyPair.end(), jpeg_.begin(), jpeg_.end());
    std::vector<uint8_t> inline_ = split.tables;
    inline_.insert(inline_.end(), split.picture.begin(), split.picture.end());
    const struct Case {
        const char* name;
        std::vector<uint8_t> tables;  // empty: no JPEGTables tag
        uint16_t code;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"movie tables", split.tables, 6, split.picture},
        {"whole", {}, 21, jpeg_},
        {"dummy pair in front", {}, 21, dummyPair},
        {"tables inside the tag", {}, 21, inline_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = MovieWith([&](SwfBuilder& built) {
            if (!c.tables.empty()) built.Tag(8, c.tables);
            std::vector<uint8_t> data = Id(1);
            data.insert(data.end(), c.picture.begin(), c.picture.end());
            built.Tag(c.code, data);
        });
        ASSERT_TRUE(movie);
        const DrawnFrame frame = DrawFrame(*movie, 0, 64, 32);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_TRUE(Near(frame.At(16, 16), 0xFF0000FF, 30)) << std::hex << frame.At(16, 16);
    }
}

// Zeros inside the picture (in its entropy-coded data, before the end marker) count against the
// limit, and a picture past it is not decoded at all; zeros after the end marker are left out.
TEST_F(SwfJpeg, DataPastTheLimitIsRefused) {
    ASSERT_EQ(jpeg_[jpeg_.size() - 2], 0xFF);
    ASSERT_EQ(jpeg_[jpeg_.size() - 1], 0xD9);
    const struct Case {
        const char* name;
        size_t zeros;
        bool inside, shown;
    } cases[] = {
        {"1 MiB inside", size_t{1} << 20, true, true},
        {"past the limit inside", swf::kMaxJpegBytes, true, false},
        {"past the limit after the end", swf::kMaxJpegBytes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = MovieWith([&](SwfBuilder& built) {
            std::vector<uint8_t> data = Id(1);
            data.insert(data.end(), jpeg_.begin(), jpeg_.end() - (c.inside ? 2 : 0));
            data.resize(data.size() + c.zeros);
            if (c.inside) data.insert(data.end(), {0xFF, 0xD9});
            built.Tag(21, data);
        });
        ASSERT_TRUE(movie);
        const DrawnFrame frame = DrawFrame(*movie, 0, 64, 32);
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(16, 16) != 0xFFFFFFFFu, c.shown) << std::hex << frame.At(16, 16);
    }
}

TEST_F(SwfJpeg, AlphaPlaneLetsTheStageShowThrough) {
    auto movie = MovieWith([&](SwfBuilder& built) {
        std::vector<uint8_t> data = Id(1);
        const uint32_t pictureBytes = static_cast<uint32_t>(jpeg_.size());
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(pictureBytes >> (8 * i)));
        data.insert(data.end(), jpeg_.begin(), jpeg_.end());
        const std::vector<uint8_t> alpha(32 * 32, 128);
        std::vector<uint8_t> packed(compressBound(alpha.size()));
        uLongf size = packed.size();
        compress(packed.data(), &size, alpha.data(), alpha.size());
        data.insert(data.end(), packed.begin(), packed.begin() + static_cast<long>(size));
        built.Tag(35, data);
    });
    ASSERT_TRUE(movie);
    const DrawnFrame frame = DrawFrame(*movie, 0, 64, 32);
    ASSERT_FALSE(frame.pixels.empty());
    // Half-transparent blue over white.
    EXPECT_TRUE(Near(frame.At(16, 16), 0xFF7F7FFF, 30)) << std::hex << frame.At(16, 16);
}

}  // namespace
}  // namespace peekora_test
