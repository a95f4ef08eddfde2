// DecodePicture: encoded still-picture bytes to straight-alpha BGRA with FFmpeg's image
// decoders. Common formats are recognised by signature and decoded as one packet; other
// picture formats go through FFmpeg's image demuxers, restricted to those and to memory.
#include <climits>
#include <cstring>
#include <new>

#include "PictureFormat.h"
#include "platform/ffmpeg_owners.h"
#include "platform/picture.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace peekora {
namespace {

using namespace picture;  // the signature and header readers

// Only picture demuxers may read the bytes: no audio, video or playlist format.
constexpr const char* kPictureDemuxers =
    "bmp_pipe,cri_pipe,dds_pipe,dpx_pipe,exr_pipe,gem_pipe,gif,gif_pipe,j2k_pipe,jpeg_pipe,jpegls_pipe,"
    "jpegxl_pipe,pam_pipe,pbm_pipe,pcx_pipe,pfm_pipe,pgm_pipe,pgmyuv_pipe,pgx_pipe,phm_pipe,photocd_pipe,"
    "pictor_pipe,png_pipe,ppm_pipe,psd_pipe,qdraw_pipe,qoi_pipe,sgi_pipe,sunrast_pipe,svg_pipe,tiff_pipe,"
    "vbn_pipe,webp_pipe,xbm_pipe,xpm_pipe,xwd_pipe";
// Upper bound on packets read while looking for the first packet of the chosen stream; once this
// many belong to other streams, the decode fails.
constexpr int kMaxDemuxedPackets = 64;
// Size of the av_malloc'd I/O buffer. After avio_alloc_context succeeds, IoContextPtr frees
// whichever buffer the context holds at the end.
constexpr int kIoBufferSize = 16384;

// Tests width*height > maxPixels by division, so the product is never formed and cannot overflow.
// A zero width never counts as too large. Example: maxPixels 1,000,000 and width 1000 refuse any
// height above 1000.
bool TooLarge(uint64_t width, uint64_t height, uint64_t maxPixels = kMaxPicturePixels) {
    return width != 0 && height > maxPixels / width;
}

// The reduction (0 to the decoder's maximum) that keeps the longer side at least `minEdge`.
int ReducedResolution(const AVCodec* codec, uint64_t width, uint64_t height, UINT minEdge) {
    // A zero minEdge turns reduction off, and so does a decoder without lowres support.
    if (minEdge == 0 || codec->max_lowres <= 0) return 0;
    const uint64_t longer = std::max(width, height);
    int factor = 0;
    while (factor < codec->max_lowres && ((longer + (uint64_t{2} << factor) - 1) >> (factor + 1)) >= minEdge) ++factor;
    return factor;
}

// Opens a decoder for one picture: a single thread and the pixel limit, and a reduced
// resolution when the picture's declared size allows it. Decoders keep their ordinary
// tolerance (strict mode refuses sound files with unknown tags); a picture they mark as corrupt
// is refused afterwards.
CodecContextPtr OpenDecoder(AVCodecID id, const AVCodecParameters* parameters, const DecodeLimits& limits,
                            uint64_t width = 0, uint64_t height = 0) {
    const AVCodec* codec = avcodec_find_decoder(id);
    // No decoder for this id in the linked FFmpeg. The caller turns the null result into E_FAIL.
    if (!codec) return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    // Allocation failure is thrown, and DecodePicture turns it into E_OUTOFMEMORY.
    if (!context) throw std::bad_alloc();
    // Only the demuxer path passes parameters (size, format, extradata). The signature path passes
    // null and relies on the packet alone.
    if (parameters && avcodec_parameters_to_context(context.get(), parameters) < 0) return nullptr;
    context->thread_count = 1;
    // Uses the declared size. When that size is unknown (0×0), no reduction is chosen.
    context->lowres = ReducedResolution(codec, width, height, limits.minEdge);
    // A reduced decode allocates a fraction of the picture; the full size still has to pass
    // the codec's own limit.
    context->max_pixels = static_cast<int64_t>(context->lowres > 0 ? kMaxPicturePixels : limits.maxPixels);
    // An open failure is reported like a missing decoder: null, then E_FAIL.
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// Sends the packet and takes the first picture out, draining the decoder when it holds it back.
bool DecodeFirstFrame(AVCodecContext* context, const AVPacket* packet, AVFrame* frame) {
    // EAGAIN on send means output is waiting to be read, so the code still goes on to receive.
    int result = avcodec_send_packet(context, packet);
    if (result < 0 && result != AVERROR(EAGAIN)) return false;
    result = avcodec_receive_frame(context, frame);
    // Decoders that delay output give nothing for one packet. A null packet starts draining, which
    // releases the held picture. The context accepts no more packets afterwards, so each context
    // decodes one picture.
    if (result == AVERROR(EAGAIN)) {
        avcodec_send_packet(context, nullptr);
        result = avcodec_receive_frame(context, frame);
    }
    if (result < 0) return false;
    // The decoder may still return a picture it flagged as damaged. Any corrupt flag or decode
    // error flag refuses it.
    if ((frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags) return false;
    return frame->width > 0 && frame->height > 0 && frame->data[0];
}

// The deprecated full-range YUV formats become their plain twins with the range set apart.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            *fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            *fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            *fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            *fullRange = true;
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            *fullRange = true;
            return AV_PIX_FMT_YUV411P;
        // Other formats come back unchanged, and *fullRange keeps whatever the caller set.
        default:
            return format;
    }
}

HRESULT ConvertToBgra(const AVFrame* frame, Picture* out) {
    const auto width = static_cast<UINT>(frame->width);
    const auto height = static_cast<UINT>(frame->height);
    // Checks the decoded size against the absolute cap, whatever the header declared.
    if (TooLarge(width, height)) return E_OUTOFMEMORY;
    // Starts from the frame's signalled range. PlainFormat can only switch it on, for the YUVJ
    // formats.
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = PlainFormat(static_cast<AVPixelFormat>(frame->format), &fullRange);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    if (!descriptor) return E_FAIL;

    // Output size equals input size, so only the pixel format is converted.
    ScalerPtr scaler(sws_getContext(frame->width, frame->height, source, frame->width, frame->height, AV_PIX_FMT_BGRA,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler) return E_FAIL;
    // Applies only to YUV-like formats with at least three components; RGB and grey sources skip
    // it. The source matrix comes from the frame's colorspace and range. The target is the default
    // matrix at full range, with brightness 0 and contrast and saturation 1.0 in 16.16 fixed point
    // (1 << 16).
    if (!(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3) {
        const int* coefficients = sws_getCoefficients(frame->colorspace);
        sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
    }

    // swscale writes into an aligned picture of its own; the rows are then packed.
    FramePtr bgra(av_frame_alloc());
    if (!bgra) return E_OUTOFMEMORY;
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = frame->width;
    bgra->height = frame->height;
    if (av_frame_get_buffer(bgra.get(), 0) < 0) return E_OUTOFMEMORY;
    // sws_scale returns the height of the output slice; zero or less means nothing was written.
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, bgra->data, bgra->linesize) <= 0)
        return E_FAIL;

    // The output rows are packed at width*4 bytes, while linesize may be larger for alignment.
    // Example: width 3 gives 12-byte rows, copied one by one.
    const size_t rowBytes = size_t{width} * 4;
    out->bgra.resize(rowBytes * height);
    for (UINT y = 0; y < height; ++y)
        std::memcpy(out->bgra.data() + rowBytes * y, bgra->data[0] + static_cast<ptrdiff_t>(bgra->linesize[0]) * y,
                    rowBytes);
    // The size is set only once all pixels are in place.
    out->width = width;
    out->height = height;
    return S_OK;
}

HRESULT DecodeKnownFormat(AVCodecID id, const BYTE* data, size_t size, const DecodeLimits& limits, Picture* out) {
    uint64_t width = 0, height = 0;
    // Without a readable header, width and height stay 0: no reduction is chosen and only the
    // decoder's max_pixels limits the size.
    const bool declared = DeclaredSize(id, data, size, &width, &height);
    // The absolute cap is checked before any decoder is opened.
    if (declared && TooLarge(width, height)) return E_OUTOFMEMORY;
    // av_new_packet takes an int and adds zeroed padding, so the size plus padding must fit in an
    // int.
    if (size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return E_OUTOFMEMORY;

    CodecContextPtr context = OpenDecoder(id, nullptr, limits, width, height);
    if (!context) return E_FAIL;
    // Without reduction, the declared size must also pass the caller's maxPixels. With reduction,
    // only the absolute cap applies.
    if (context->lowres == 0 && declared && TooLarge(width, height, limits.maxPixels)) return E_OUTOFMEMORY;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame || av_new_packet(packet.get(), static_cast<int>(size)) < 0) return E_OUTOFMEMORY;
    std::memcpy(packet->data, data, size);
    packet->flags |= AV_PKT_FLAG_KEY;
    // The whole file goes in as one packet, so a single decode yields the picture.
    if (!DecodeFirstFrame(context.get(), packet.get(), frame.get())) return E_FAIL;
    return ConvertToBgra(frame.get(), out);
}

// The bytes as a read-only, seekable file for the demuxer.
struct MemoryFile {
    // The bytes are not owned and must outlive the AVIOContext that reads them.
    const BYTE* data;
    size_t size;
    // Read and Seek both keep position in the range 0..size, so `size - position` never wraps.
    size_t position = 0;

    static int Read(void* opaque, uint8_t* buffer, int wanted) {
        auto* file = static_cast<MemoryFile*>(opaque);
        const size_t left = file->size - file->position;
        if (left == 0) return AVERROR_EOF;
        // Returns at most what is left, never more than asked. Partial reads are normal.
        const size_t count = std::min(left, static_cast<size_t>(wanted));
        std::memcpy(buffer, file->data + file->position, count);
        file->position += count;
        return static_cast<int>(count);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* file = static_cast<MemoryFile*>(opaque);
        // The force bit is stripped because a memory seek always costs the same. AVSEEK_SIZE
        // reports the total length without moving.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return static_cast<int64_t>(file->size);
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<int64_t>(file->position);
        else if (whence == SEEK_END)
            base = static_cast<int64_t>(file->size);
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        // The target must lie in 0..size, and the end itself is allowed. Example: size 100 with
        // SEEK_END and offset -10 moves to 90; offset +1 gives EINVAL.
        if (offset > static_cast<int64_t>(file->size) - base || offset < -base) return AVERROR(EINVAL);
        file->position = static_cast<size_t>(base + offset);
        return static_cast<int64_t>(file->position);
    }
};

// The demuxer may not open any further file or URL.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    // Every nested open is refused, so the demuxer reads only the bytes in memory.
    return AVERROR(EPERM);
}

HRESULT DecodeThroughDemuxer(const BYTE* data, size_t size, const DecodeLimits& limits, Picture* out) {
    // `file` lives on this stack frame and `io` points to it. The objects declared later (format,
    // then io) are destroyed first, so the format closes before its I/O and nothing outlives
    // `file`.
    MemoryFile file{data, size};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    // Until avio_alloc_context succeeds, the buffer is ours, hence the explicit av_free below.
    if (!buffer) return E_OUTOFMEMORY;
    IoContextPtr io(avio_alloc_context(buffer, kIoBufferSize, 0, &file, &MemoryFile::Read, nullptr, &MemoryFile::Seek));
    if (!io) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return E_OUTOFMEMORY;
    raw->pb = io.get();
    // With custom I/O, avformat_close_input leaves pb alone, and IoContextPtr frees it.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &RefuseNestedOpen;
    AVDictionary* options = nullptr;
    // Probing considers only the listed picture demuxers; anything else fails to open.
    av_dict_set(&options, "format_whitelist", kPictureDemuxers, 0);
    // FFmpeg frees the context when the open fails.
    const int opened = avformat_open_input(&raw, "", nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return E_FAIL;
    // Owned only after a successful open, since a failed open has already freed `raw`.
    FormatContextPtr format(raw);

    int index = -1;
    // Takes the first video stream; picture demuxers expose the picture as video.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) return E_FAIL;
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    // Negative sizes are clamped to 0, which means unknown: no reduction, and TooLarge passes.
    const auto width = static_cast<uint64_t>(std::max(parameters->width, 0));
    const auto height = static_cast<uint64_t>(std::max(parameters->height, 0));
    if (TooLarge(width, height)) return E_OUTOFMEMORY;
    CodecContextPtr context = OpenDecoder(parameters->codec_id, parameters, limits, width, height);
    // Checked before the null test, so a decoder that did open but exceeds the caller's limit
    // gives E_OUTOFMEMORY.
    if (context && context->lowres == 0 && TooLarge(width, height, limits.maxPixels)) return E_OUTOFMEMORY;
    if (!context) return E_FAIL;

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return E_OUTOFMEMORY;
    for (int i = 0; i < kMaxDemuxedPackets; ++i) {
        // End of input or a read error before the stream's first packet fails the decode.
        if (av_read_frame(format.get(), packet.get()) < 0) return E_FAIL;
        const bool ours = packet->stream_index == index;
        if (ours) {
            const bool decoded = DecodeFirstFrame(context.get(), packet.get(), frame.get());
            av_packet_unref(packet.get());
            // Only the stream's first packet is decoded. The frame keeps its own reference to the
            // data, so unreferencing the packet first does no harm.
            return decoded ? ConvertToBgra(frame.get(), out) : E_FAIL;
        }
        av_packet_unref(packet.get());
    }
    // All kMaxDemuxedPackets packets belonged to other streams.
    return E_FAIL;
}

}  // namespace

HRESULT DecodePicture(const BYTE* data, size_t size, Picture* out) {
    // Default-constructed limits.
    return DecodePicture(data, size, out, DecodeLimits{});
}

HRESULT DecodePicture(const BYTE* data, size_t size, Picture* out, const DecodeLimits& limits) {
    // On every path past here, a failure leaves *out as an empty Picture.
    if (!out) return E_POINTER;
    *out = Picture{};
    if (!data || size == 0) return E_FAIL;
    try {
        // A recognised signature goes to the single-packet decoder, and everything else goes to
        // the restricted demuxer.
        const AVCodecID id = CodecFromSignature(data, size);
        const HRESULT hr = id != AV_CODEC_ID_NONE ? DecodeKnownFormat(id, data, size, limits, out)
                                                  : DecodeThroughDemuxer(data, size, limits, out);
        // Clears any partial output, for example a picture whose conversion failed.
        if (FAILED(hr)) *out = Picture{};
        return hr;
    } catch (const std::bad_alloc&) {
        *out = Picture{};
        // Allocation failures thrown anywhere below, including by OpenDecoder and vector resizes,
        // end here.
        return E_OUTOFMEMORY;
    } catch (...) {
        *out = Picture{};
        return E_FAIL;
    }
}

}  // namespace peekora
