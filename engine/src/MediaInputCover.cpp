// The cover picture of an opened input, taken as encoded bytes: an attachment's data, or a
// FLAC picture block Base64-encoded in the audio stream's METADATA_BLOCK_PICTURE comment.
#include <cstring>
#include <memory>

#include "FaultGuard.h"
#include "FlacPicture.h"
#include "engine/MediaInput.h"
#include "engine/PictureToThumbnail.h"
#include "platform/ffmpeg_owners.h"

extern "C" {
#include <libavutil/base64.h>
}

namespace {

// Covers beyond this size are refused rather than decoded (the comment is already in memory,
// this bounds the second copy).
constexpr size_t kMaxCoverComment = 64 * 1024 * 1024;

HRESULT CoverFromComment(const AVStream* stream, uint32_t edge, HBITMAP* bitmap) {
    const AVDictionaryEntry* entry =
        av_dict_get(stream->metadata, "METADATA_BLOCK_PICTURE", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!entry || !entry->value) return E_UNEXPECTED;
    const size_t textLength = strlen(entry->value);
    if (textLength > kMaxCoverComment) return E_UNEXPECTED;
    // This is zeroed room for the decoded bytes plus FFmpeg's padding. For example, 4000
    // characters give 3000 bytes plus padding. The 64 MiB cap keeps capacity within int for the
    // decode call.
    const size_t capacity = AV_BASE64_DECODE_SIZE(textLength) + AV_INPUT_BUFFER_PADDING_SIZE;
    peekora::AvMemoryPtr decoded(static_cast<uint8_t*>(av_mallocz(capacity)));
    if (!decoded) return E_UNEXPECTED;
    const int decodedSize = av_base64_decode(decoded.get(), entry->value, static_cast<int>(capacity));
    // Zero or a negative result means the text was empty or not valid Base64.
    if (decodedSize <= 0) return E_UNEXPECTED;

    FlacPictureData picture;
    bool found = false;
    const uint8_t* block = decoded.get();
    // A fault while parsing and a block without a picture both give E_UNEXPECTED. decoded is freed
    // only after PictureToThumbnail returns.
    if (!Guarded(L"Access Violation exception while retrieving cover art from vorbis comment.",
                 [&] { found = ReadFlacPicture(block, static_cast<size_t>(decodedSize), &picture); }) ||
        !found) {
        return E_UNEXPECTED;
    }
    return PictureToThumbnail(edge, picture.data, picture.size, bitmap);
}

}  // namespace

HRESULT MediaInput::ExtractCoverPicture(uint32_t edge, HBITMAP* bitmap) {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    // The stream must already have been chosen, by ChooseStream or SelectUndecodedStream.
    if (!selectedStream_) return E_UNEXPECTED;
    if (selectedType_ == AVMEDIA_TYPE_ATTACHMENT) {
        const AVCodecParameters* parameters = selectedStream_->codecpar;
        // An attachment's extradata is preferred, and the attached picture packet is the fallback.
        if (parameters->extradata && parameters->extradata_size > 0) {
            return PictureToThumbnail(edge, parameters->extradata, static_cast<size_t>(parameters->extradata_size),
                                      bitmap);
        }
        const AVPacket& attached = selectedStream_->attached_pic;
        if (attached.data && attached.size > 0) {
            return PictureToThumbnail(edge, attached.data, static_cast<size_t>(attached.size), bitmap);
        }
        return E_UNEXPECTED;
    }
    if (selectedType_ == AVMEDIA_TYPE_AUDIO) return CoverFromComment(selectedStream_, edge, bitmap);
    // Any other selected type, such as a decoded video cover stream, has no undecoded cover here.
    return E_UNEXPECTED;
}
