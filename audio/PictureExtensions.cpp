// Picture extension table (the extensions of FFmpeg's still-picture demuxer).
#include "PictureExtensions.h"

#include <strings.h>

#include <cstring>
#include <iterator>

namespace {

// One extension, lowercase and without its dot, with the decoder that a name ending in it maps to.
struct Row {
    const char* extension;
    AVCodecID codec;
};

// Searched in order and the first match wins. Several extensions share one decoder: jpeg, jpg and
// jps all give MJPEG, and the seven Sun raster names give SUNRAST.
constexpr Row kPictureExtensions[] = {
    {"jpeg", AV_CODEC_ID_MJPEG},
    {"jpg", AV_CODEC_ID_MJPEG},
    {"jps", AV_CODEC_ID_MJPEG},
    {"ljpg", AV_CODEC_ID_LJPEG},
    {"jls", AV_CODEC_ID_JPEGLS},
    {"png", AV_CODEC_ID_PNG},
    {"pns", AV_CODEC_ID_PNG},
    {"mng", AV_CODEC_ID_PNG},
    {"ppm", AV_CODEC_ID_PPM},
    {"pnm", AV_CODEC_ID_PPM},
    {"pgm", AV_CODEC_ID_PGM},
    {"pgmyuv", AV_CODEC_ID_PGMYUV},
    {"pbm", AV_CODEC_ID_PBM},
    {"pam", AV_CODEC_ID_PAM},
    {"mpg1-img", AV_CODEC_ID_MPEG1VIDEO},
    {"mpg2-img", AV_CODEC_ID_MPEG2VIDEO},
    {"mpg4-img", AV_CODEC_ID_MPEG4},
    {"ffv1-img", AV_CODEC_ID_FFV1},
    {"y", AV_CODEC_ID_RAWVIDEO},
    {"raw", AV_CODEC_ID_RAWVIDEO},
    {"bmp", AV_CODEC_ID_BMP},
    {"tga", AV_CODEC_ID_TARGA},
    {"tiff", AV_CODEC_ID_TIFF},
    {"tif", AV_CODEC_ID_TIFF},
    {"sgi", AV_CODEC_ID_SGI},
    {"ptx", AV_CODEC_ID_PTX},
    {"pcx", AV_CODEC_ID_PCX},
    {"pix", AV_CODEC_ID_BRENDER_PIX},
    {"sun", AV_CODEC_ID_SUNRAST},
    {"ras", AV_CODEC_ID_SUNRAST},
    {"rs", AV_CODEC_ID_SUNRAST},
    {"im1", AV_CODEC_ID_SUNRAST},
    {"im8", AV_CODEC_ID_SUNRAST},
    {"im24", AV_CODEC_ID_SUNRAST},
    {"im32", AV_CODEC_ID_SUNRAST},
    {"sunras", AV_CODEC_ID_SUNRAST},
    {"j2c", AV_CODEC_ID_JPEG2000},
    {"jp2", AV_CODEC_ID_JPEG2000},
    {"jpc", AV_CODEC_ID_JPEG2000},
    {"j2k", AV_CODEC_ID_JPEG2000},
    {"dpx", AV_CODEC_ID_DPX},
    {"exr", AV_CODEC_ID_EXR},
    {"pic", AV_CODEC_ID_PICTOR},
    {"yuv10", AV_CODEC_ID_V210X},
    {"webp", AV_CODEC_ID_WEBP},
    {"xbm", AV_CODEC_ID_XBM},
    {"xface", AV_CODEC_ID_XFACE},
    {"xwd", AV_CODEC_ID_XWD},
};
// Fixes the table at 48 rows, so adding or dropping a row fails the build until this count changes
// with it.
static_assert(std::size(kPictureExtensions) == 48);

}  // namespace

AVCodecID PictureCodecForFileName(const char* name) {
    if (!name) return AV_CODEC_ID_NONE;
    // Only the text after the last dot counts: "cover.tar.png" is looked up as "png", and
    // "cover.jpg.bak" as "bak", which gives AV_CODEC_ID_NONE.
    const char* dot = std::strrchr(name, '.');
    if (!dot) return AV_CODEC_ID_NONE;
    // strcasecmp makes "COVER.JPG" match "jpg", but the whole rest of the name must equal the
    // extension, so "jpgx" matches no row.
    for (const Row& row : kPictureExtensions)
        if (strcasecmp(dot + 1, row.extension) == 0) return row.codec;
    return AV_CODEC_ID_NONE;
}
