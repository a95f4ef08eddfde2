// Decoded video pictures as the painter gets them: a picture with an alpha plane (VP6A) keeps
// its transparency, premultiplied; one without is opaque.
#include <gtest/gtest.h>

#include <cstring>

#include "SwfVideo.h"
#include "platform/ffmpeg_owners.h"

namespace peekora_test {
namespace {

// A 32 x 16 white picture (luma 235) in `format`; with an alpha plane, its four bands of eight
// columns have the given alpha values.
peekora::FramePtr WhitePicture(AVPixelFormat format, const uint8_t (&alpha)[4]) {
    peekora::FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = 32;
    frame->height = 16;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int y = 0; y < 16; ++y) {
        std::memset(frame->data[0] + y * frame->linesize[0], 235, 32);
        for (int band = 0; band < 4 && format == AV_PIX_FMT_YUVA420P; ++band) {
            std::memset(frame->data[3] + y * frame->linesize[3] + band * 8, alpha[band], 8);
        }
        if (y < 8) {
            std::memset(frame->data[1] + y * frame->linesize[1], 128, 16);
            std::memset(frame->data[2] + y * frame->linesize[2], 128, 16);
        }
    }
    return frame;
}

TEST(SwfVideoPicture, AlphaPlaneIsKeptPremultiplied) {
    const uint8_t alpha[4] = {0, 0, 128, 255};
    const struct Case {
        const char* name;
        AVPixelFormat format;
        uint32_t expected[4];
    } cases[] = {
        {"with alpha", AV_PIX_FMT_YUVA420P, {0x00000000, 0x00000000, 0x80808080, 0xFFFFFFFF}},
        {"without alpha", AV_PIX_FMT_YUV420P, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peekora::FramePtr frame = WhitePicture(c.format, alpha);
        ASSERT_TRUE(frame);
        SwsContext* scaler = nullptr;
        swf::SurfacePtr picture;
        ASSERT_EQ(swf::ConvertVideoPicture(frame.get(), &scaler, &picture), swf::VideoConversion::Done);
        sws_freeContext(scaler);
        cairo_surface_flush(picture.get());
        const uint8_t* data = cairo_image_surface_get_data(picture.get());
        for (int band = 0; band < 4; ++band) {
            uint32_t pixel;
            std::memcpy(&pixel, data + 8 * cairo_image_surface_get_stride(picture.get()) + (band * 8 + 4) * 4, 4);
            for (int shift = 0; shift < 32; shift += 8) {
                EXPECT_NEAR(int(pixel >> shift & 0xFF), int(c.expected[band] >> shift & 0xFF), 2)
                    << "band " << band << std::hex << ": " << pixel;
            }
        }
    }
}

// The scaler's vector code writes past the end of short rows: pictures a few pixels wide are
// converted whole without it writing outside the picture (a fault here, or a report under
// AddressSanitizer).
TEST(SwfVideoPicture, TinyPicturesAreConverted) {
    for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {4, 2}, {7, 3}, {18, 5}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        peekora::FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : (height + 1) / 2;
            for (int y = 0; y < rows; ++y) {
                std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 0 ? 235 : 128,
                            frame->linesize[plane]);
            }
        }
        SwsContext* scaler = nullptr;
        swf::SurfacePtr picture;
        ASSERT_EQ(swf::ConvertVideoPicture(frame.get(), &scaler, &picture), swf::VideoConversion::Done);
        sws_freeContext(scaler);
        cairo_surface_flush(picture.get());
        const uint8_t* data = cairo_image_surface_get_data(picture.get());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(picture.get()) + x * 4, 4);
                EXPECT_GE(pixel & 0xFF, 0xF0u) << x << "," << y << std::hex << ": " << pixel;
                EXPECT_EQ(pixel >> 24, 0xFFu) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace peekora_test
