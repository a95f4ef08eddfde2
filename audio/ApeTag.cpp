// APEv2 tag reader. Every item is bounded by the tag region: the key, the file name and the
// value must fit in what is left of it, so a lying size stops the item loop instead of
// reading or allocating past the tag.
#include "ApeTag.h"

#include <strings.h>

#include <cstring>

#include "EmbeddedPicture.h"
#include "PictureExtensions.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kFooterSize = 32;
constexpr int kId3v1Size = 128;
constexpr uint32_t kMaxVersion = 2000;
constexpr uint32_t kMaxTagBytes = 16 * 1024 * 1024;
constexpr uint32_t kMaxItems = 65536;
constexpr uint32_t kHeaderFlag = 1u << 29;
constexpr uint32_t kBinaryFlag = 1u << 1;
constexpr size_t kKeyBuffer = 1024;
constexpr size_t kFileNameBuffer = 1024;

// Whether the bytes at `offset` are `text`; the I/O stands after them when they are.
bool StartsWithAt(AVIOContext* io, int64_t offset, const char* text) {
    const size_t length = std::strlen(text);
    uint8_t bytes[8];
    if (length > sizeof(bytes) || avio_seek(io, offset, SEEK_SET) < 0) return false;
    return avio_read(io, bytes, static_cast<int>(length)) == static_cast<int>(length) &&
           std::memcmp(bytes, text, length) == 0;
}

// Bytes from the I/O position to the end of the region, 0 when the position is past it.
size_t LeftInRegion(AVIOContext* io, int64_t regionEnd) {
    const int64_t position = avio_tell(io);
    return position < 0 || position >= regionEnd ? 0 : static_cast<size_t>(regionEnd - position);
}

// Reads the key: printable ASCII ended by a zero byte. False for a key that is not ended by
// a zero, that fills its buffer, or that runs past the region.
bool ReadKey(AVIOContext* io, int64_t regionEnd, char (&key)[kKeyBuffer]) {
    size_t length = 0;
    for (;;) {
        if (LeftInRegion(io, regionEnd) == 0 || avio_feof(io)) {
            key[length] = '\0';
            return false;
        }
        const int c = avio_r8(io);
        if (c >= 0x20 && c <= 0x7E && length < kKeyBuffer - 1) {
            key[length++] = static_cast<char>(c);
            continue;
        }
        key[length] = '\0';
        return c == 0 && length < kKeyBuffer - 1 && !avio_feof(io);
    }
}

int ReadTextItem(AVFormatContext* context, const char* key, size_t valueSize) {
    auto* value = static_cast<char*>(av_malloc(valueSize + 1));
    if (!value) return AVERROR(ENOMEM);
    const int read = avio_read(context->pb, reinterpret_cast<unsigned char*>(value), static_cast<int>(valueSize));
    if (read < 0) {
        av_free(value);
        return read;
    }
    value[read] = '\0';
    return av_dict_set(&context->metadata, key, value, AV_DICT_DONT_STRDUP_VAL);
}

int ReadPictureItem(AVFormatContext* context, AVStream* stream, AVCodecID codec, size_t size) {
    const int read = av_get_packet(context->pb, &stream->attached_pic, static_cast<int>(size));
    if (read < 0 || static_cast<size_t>(read) != size) {
        av_packet_unref(&stream->attached_pic);
        av_log(context, AV_LOG_ERROR, "Error reading cover art.\n");
        return read < 0 ? read : AVERROR(EIO);
    }
    stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = codec;
    stream->attached_pic.stream_index = stream->index;
    stream->attached_pic.flags |= AV_PKT_FLAG_KEY;
    return 0;
}

int ReadAttachmentItem(AVFormatContext* context, AVStream* stream, size_t size) {
    auto* data = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data) return AVERROR(ENOMEM);
    if (avio_read(context->pb, data, static_cast<int>(size)) != static_cast<int>(size)) {
        av_free(data);
        return AVERROR(EIO);
    }
    stream->codecpar->extradata = data;
    stream->codecpar->extradata_size = static_cast<int>(size);
    stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    return 0;
}

int ReadBinaryItem(AVFormatContext* context, const char* key, size_t valueSize) {
    AVIOContext* io = context->pb;
    char fileName[kFileNameBuffer];
    const int consumed = avio_get_str(io, static_cast<int>(valueSize), fileName, sizeof(fileName));
    if (consumed < 0) return consumed;
    if (static_cast<size_t>(consumed) > sizeof(fileName)) return -1;  // the name does not fit its buffer
    const size_t remaining = valueSize - static_cast<size_t>(consumed);
    if (remaining == 0) {
        av_log(context, AV_LOG_WARNING, "Skipping binary tag '%s'.\n", key);
        return 0;
    }
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream) return AVERROR(ENOMEM);
    if (av_dict_set(&stream->metadata, key, fileName, 0) < 0) return AVERROR(ENOMEM);
    const AVCodecID codec = PictureCodecForFileName(fileName);
    return codec != AV_CODEC_ID_NONE ? ReadPictureItem(context, stream, codec, remaining)
                                     : ReadAttachmentItem(context, stream, remaining);
}

// Reads one item at the I/O position; `regionEnd` is the offset where the tag's items end
// (the footer). Returns 0, or a negative value to stop reading items.
int ReadApeTagItem(AVFormatContext* context, int64_t regionEnd) {
    AVIOContext* io = context->pb;
    if (LeftInRegion(io, regionEnd) < 8) return -1;
    const uint32_t valueSize = avio_rl32(io);
    const uint32_t flags = avio_rl32(io);
    if (avio_feof(io)) return -1;

    char key[kKeyBuffer];
    if (!ReadKey(io, regionEnd, key)) {
        av_log(context, AV_LOG_WARNING, "Invalid APE tag key '%s'.\n", key);
        return -1;
    }
    if (valueSize == 0xFFFFFFFFu) return -1;
    // The value must lie within the tag: a larger size stops the loop before any allocation.
    if (size_t{valueSize} > LeftInRegion(io, regionEnd)) return -1;

    return (flags & kBinaryFlag) ? ReadBinaryItem(context, key, valueSize) : ReadTextItem(context, key, valueSize);
}

}  // namespace

int64_t ReadApeTag(AVFormatContext* context) {
    if (!context || !context->pb) return 0;
    AVIOContext* io = context->pb;
    const int64_t fileSize = avio_size(io);
    if (fileSize < kFooterSize) return 0;
    // The tag ends the file, or stands right before an ID3v1 tag that does.
    int64_t size = fileSize;
    if (!StartsWithAt(io, size - kFooterSize, "APETAGEX")) {
        if (fileSize < kId3v1Size + kFooterSize || !StartsWithAt(io, fileSize - kId3v1Size, "TAG")) return 0;
        size = fileSize - kId3v1Size;
        if (!StartsWithAt(io, size - kFooterSize, "APETAGEX")) return 0;
    }
    const uint32_t version = avio_rl32(io);
    const uint32_t tagSize = avio_rl32(io);
    const uint32_t itemCount = avio_rl32(io);
    const uint32_t flags = avio_rl32(io);
    if (avio_feof(io)) return 0;

    if (version > kMaxVersion) {
        av_log(context, AV_LOG_ERROR, "Unsupported tag version. (>=%d)\n", static_cast<int>(kMaxVersion));
        return 0;
    }
    if (tagSize - static_cast<uint32_t>(kFooterSize) > kMaxTagBytes) {
        av_log(context, AV_LOG_ERROR, "Tag size is way too big\n");
        return 0;
    }
    if (int64_t{tagSize} > size - kFooterSize) {
        av_log(context, AV_LOG_ERROR, "Invalid tag size %u.\n", tagSize);
        return 0;
    }
    if (itemCount > kMaxItems) {
        av_log(context, AV_LOG_ERROR, "Too many tag fields (%d)\n", static_cast<int>(itemCount));
        return 0;
    }
    if (flags & kHeaderFlag) {
        av_log(context, AV_LOG_ERROR, "APE Tag is a header\n");
        return 0;
    }

    const int64_t itemsStart = size - tagSize;
    const int64_t itemsEnd = size - kFooterSize;
    if (avio_seek(io, itemsStart, SEEK_SET) < 0) return 0;
    for (uint32_t i = 0; i < itemCount; ++i)
        if (ReadApeTagItem(context, itemsEnd) < 0) break;
    return itemsStart - kFooterSize;
}

namespace {

constexpr char kFrontCoverKey[] = "Cover Art (Front)";
constexpr char kCoverKeyPrefix[] = "Cover Art (";

// The stream's item key (the one metadata entry ReadBinaryItem stores) and its bytes.
bool StreamItem(const AVStream* stream, const char** key, ApeCover* bytes) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!entry) return false;
    *key = entry->key;
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->extradata && parameters->extradata_size > 0) {
        *bytes = ApeCover{parameters->extradata, static_cast<size_t>(parameters->extradata_size)};
    } else if (stream->attached_pic.data && stream->attached_pic.size > 0) {
        *bytes = ApeCover{stream->attached_pic.data, static_cast<size_t>(stream->attached_pic.size)};
    } else {
        return false;
    }
    return PictureKindOf(bytes->data, bytes->size) != PictureKind::None;
}

}  // namespace

bool FindApeCover(const AVFormatContext* context, ApeCover* cover) {
    if (!context || !cover) return false;
    bool found = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const char* key = nullptr;
        ApeCover item;
        if (!StreamItem(context->streams[i], &key, &item)) continue;
        if (strcasecmp(key, kFrontCoverKey) == 0) {
            *cover = item;
            cover->front = true;
            return true;
        }
        if (!found && strncasecmp(key, kCoverKeyPrefix, sizeof(kCoverKeyPrefix) - 1) == 0) {
            *cover = item;
            found = true;
        }
    }
    return found;
}
