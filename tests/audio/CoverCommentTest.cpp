// The picture comment route of the media input, taken directly: an audio stream whose
// metadata still holds a METADATA_BLOCK_PICTURE entry, with good and lying picture blocks.
#include <gtest/gtest.h>

#include "PictureBlocks.h"
#include "engine/MediaInput.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"
#include "platform/platform.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace peekora_test {
namespace {

// Asks a media input whose selected audio stream carries `key` = `value` for its cover.
HRESULT CoverFromMetadata(const char* key, const std::string& value, HBITMAP* bitmap) {
    // Builds an in-memory source with one audio stream and no file behind it; the stream's
    // metadata gets a title plus, when `key` is non-null, the picture entry, so the cover route
    // has to pick that entry out among other tags.
    MediaSource source(nullptr);
    // A negative ResetInput ends the call before any stream is added; no case expects
    // E_OUTOFMEMORY, so such a failure shows up as a mismatch in every case.
    if (ResetInput(source) < 0) return E_OUTOFMEMORY;
    AVStream* stream = avformat_new_stream(source.FormatContext(), nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    av_dict_set(&stream->metadata, "TITLE", "A tone", 0);
    // A null key leaves only TITLE in the metadata, which is the "no picture entry" case.
    if (key) av_dict_set(&stream->metadata, key, value.c_str(), 0);
    MediaInput input(source, L"audio.ogg", kMediaAudio);
    // Index 0 is the stream created above, the only one in the source.
    input.SelectUndecodedStream(0, AVMEDIA_TYPE_AUDIO);
    // 64 is the edge the longer side of the picture is fitted to; the checks below trace it for a
    // 48 x 24 picture.
    const HRESULT hr = input.ExtractCoverPicture(64, bitmap);
    // Close runs before returning, so each case starts from a fresh source and input.
    input.Close();
    return hr;
}

// Counting live bitmaps before and after the loop checks that every bitmap handed out, on success
// or failure, ends up deleted.
TEST(CoverComment, GoodAndLyingBlocks) {
    TempRoot root;
    const int bitmapsBefore = peekora::LiveBitmapCount();
    // The fixture tool encodes one 48 x 24 red frame, giving real JPEG bytes for the good block.
    const std::string jpegPath =
        MakeMediaFixture(root.Path(), "cover.jpg", "-f lavfi -i color=red:s=48x24 -frames:v 1");
    const Bytes jpeg = ReadFileBytes(jpegPath);
    ASSERT_FALSE(jpeg.empty());
    // `size` is the true data length; the lying cases pass other lengths with the same or no data.
    const auto size = static_cast<uint32_t>(jpeg.size());
    // Mime length 10 matches the ten bytes of "image/jpeg"; the description length is 0, so this
    // block is honest throughout.
    const Bytes good = PictureBlock(jpeg, 10, 0, size);
    struct Case {
        const char* name;
        const char* key;
        std::string value;
        HRESULT expected;
    };
    const Case cases[] = {
        {"good block", "METADATA_BLOCK_PICTURE", Base64(good), S_OK},
        {"key in lower case", "metadata_block_picture", Base64(good), S_OK},
        {"key with a suffix", "METADATA_BLOCK_PICTURE_2", Base64(good), S_OK},
        {"no picture entry", nullptr, "", E_UNEXPECTED},
        {"text that is not Base64", "METADATA_BLOCK_PICTURE", "**** not base64 ****", E_UNEXPECTED},
        {"empty value", "METADATA_BLOCK_PICTURE", "", E_UNEXPECTED},
        {"data length one past the block", "METADATA_BLOCK_PICTURE", Base64(PictureBlock(jpeg, 10, 0, size + 1)),
         E_UNEXPECTED},
        {"data length near 4 GiB", "METADATA_BLOCK_PICTURE", Base64(PictureBlock(jpeg, 10, 0, 0xFFFFFFF0u)),
         E_UNEXPECTED},
        {"data length zero", "METADATA_BLOCK_PICTURE", Base64(PictureBlock({}, 10, 0, 0)), E_UNEXPECTED},
        {"mime length zero", "METADATA_BLOCK_PICTURE", Base64(PictureBlock(jpeg, 0, 0, size)), E_UNEXPECTED},
        {"mime length of all ones", "METADATA_BLOCK_PICTURE", Base64(PictureBlock(jpeg, 0xFFFFFFFFu, 0, size)),
         E_UNEXPECTED},
        {"description length beyond the block", "METADATA_BLOCK_PICTURE",
         Base64(PictureBlock(jpeg, 10, 0x7FFFFFFFu, size)), E_UNEXPECTED},
        {"block cut in its facts", "METADATA_BLOCK_PICTURE", Base64(Bytes(good.begin(), good.begin() + 30)),
         E_UNEXPECTED},
        {"bytes that are no picture", "METADATA_BLOCK_PICTURE", Base64(PictureBlock(Bytes(64, 0x42), 10, 0, 64)),
         E_NOTIMPL},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = nullptr;
        EXPECT_EQ(CoverFromMetadata(c.key, c.value, &bitmap), c.expected) << c.name;
        if (c.expected == S_OK) {
            BITMAP facts{};
            ASSERT_NE(bitmap, nullptr) << c.name;
            ASSERT_EQ(GetObjectW(bitmap, sizeof(facts), &facts), static_cast<int>(sizeof(facts)));
            EXPECT_EQ(facts.bmWidth, 64) << c.name;  // 48 x 24 enlarged to the edge
            // The aspect ratio is kept: 24 * 64 / 48 = 32.
            EXPECT_EQ(facts.bmHeight, 32) << c.name;
            const auto* pixel = static_cast<const uint8_t*>(facts.bmBits);
            // GDI bitmap bytes run blue, green, red, so index 2 is red; the thresholds leave room
            // for JPEG's lossy colours.
            EXPECT_GT(pixel[2], 200) << c.name;  // red
            EXPECT_LT(pixel[0] + pixel[1], 60) << c.name;
        } else {
            // A failing call must leave the out bitmap null, not half made.
            EXPECT_EQ(bitmap, nullptr) << c.name;
        }
        // Deleting inside the loop keeps the final live-bitmap count equal to the count taken at
        // the start.
        if (bitmap) DeleteObject(bitmap);
    }
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore);
}

}  // namespace
}  // namespace peekora_test
