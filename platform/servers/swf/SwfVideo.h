// Embedded video (DefineVideoStream with its VideoFrame tags), decoded with FFmpeg's decoders:
// Sorenson H.263 (what the ffmpeg tool writes into a movie by default), screen video, VP6 and
// H.264.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "CairoOwners.h"
#include "SwfLimits.h"

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace swf {

struct VideoStreamInfo {
    uint16_t frameCount = 0;
    uint16_t width = 0;  // pixels
    uint16_t height = 0;
    uint8_t codec = 0;
    bool smoothing = false;
};

// Reads a DefineVideoStream tag's data after its character id; false when it is damaged.
bool ReadVideoStreamInfo(std::span<const uint8_t> data, VideoStreamInfo* info);

// The picture size a Sorenson H.263 packet's head gives; false when the head is damaged or cut.
bool ReadSorensonPictureSize(std::span<const uint8_t> packet, int* width, int* height);

// Converts a decoded picture into `picture` (made anew when its size differs): premultiplied
// ARGB32, keeping the alpha plane of a format that has one. Faulted when the scaler faulted
// (the scaler can then not be trusted, not even to free it).
enum class VideoConversion { Done, Failed, Faulted };
VideoConversion ConvertVideoPicture(const AVFrame* frame, SwsContext** scaler, SurfacePtr* picture);

// One decoder per video character. Pictures are decoded in order from the key frame at or before
// the one asked for, going on from the last one when the request moves forward.
class VideoDecoder {
public:
    explicit VideoDecoder(const VideoStreamInfo& info);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The picture of the latest frame at or before `number` among `packets` (frame number ->
    // data), or null when none can be decoded.
    cairo_surface_t* PictureAt(const std::map<uint16_t, std::span<const uint8_t>>& packets, uint16_t number,
                               const Deadline& deadline);

private:
    bool Open();
    bool IsKeyFrame(std::span<const uint8_t> packet) const;
    // Decodes one packet; true when it gave a picture, which is then converted.
    bool DecodePacket(std::span<const uint8_t> packet);
    void Abandon();

    VideoStreamInfo info_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    bool broken_ = false;
    int lastDecoded_ = -1;
    SurfacePtr picture_;
};

}  // namespace swf
