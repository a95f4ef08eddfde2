// The picture extension table that decides whether a binary tag item holds a picture.
#include <gtest/gtest.h>

#include "PictureExtensions.h"

namespace peekora_test {
namespace {

// Only the text after the last dot counts, in any case: "a.b.webp" maps by "webp" and
// "cover.jpg.txt" by "txt". A name without a dot, an empty extension, an extension with extra
// letters and the empty name all give AV_CODEC_ID_NONE.
TEST(PictureExtensions, MapsFileNamesToDecodersWithoutRegardToCase) {
    const struct {
        const char* name;
        AVCodecID codec;
    } cases[] = {
        {"cover.jpg", AV_CODEC_ID_MJPEG},
        {"COVER.JPG", AV_CODEC_ID_MJPEG},
        {"front.Jpeg", AV_CODEC_ID_MJPEG},
        {"a.png", AV_CODEC_ID_PNG},
        {"a.mng", AV_CODEC_ID_PNG},
        {"a.b.webp", AV_CODEC_ID_WEBP},
        {"scan.TIF", AV_CODEC_ID_TIFF},
        {"x.bmp", AV_CODEC_ID_BMP},
        {"x.tga", AV_CODEC_ID_TARGA},
        {"x.im24", AV_CODEC_ID_SUNRAST},
        {"x.mpg1-img", AV_CODEC_ID_MPEG1VIDEO},
        {"x.j2k", AV_CODEC_ID_JPEG2000},
        {"x.pic", AV_CODEC_ID_PICTOR},
        {"x.yuv10", AV_CODEC_ID_V210X},
        {"x.y", AV_CODEC_ID_RAWVIDEO},
        {"notes.txt", AV_CODEC_ID_NONE},
        {"cover.jpg.txt", AV_CODEC_ID_NONE},
        {"jpg", AV_CODEC_ID_NONE},
        {"cover.", AV_CODEC_ID_NONE},
        {"cover.jpgx", AV_CODEC_ID_NONE},
        {"", AV_CODEC_ID_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureCodecForFileName(c.name), c.codec) << c.name;
    // A null name is accepted and gives AV_CODEC_ID_NONE.
    EXPECT_EQ(PictureCodecForFileName(nullptr), AV_CODEC_ID_NONE);
}

}  // namespace
}  // namespace peekora_test
