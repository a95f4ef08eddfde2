// Timeline replay and the caches of parsed characters. Going forward continues from the frame
// before; going back starts again from the first tag, since a frame's state is everything that
// came before it (characters may be freed and defined anew under the same id).
#include "SwfMovie.h"

#include <algorithm>
#include <cstring>

#include "SwfBitmap.h"
#include "SwfButton.h"
#include "SwfLimits.h"
#include "SwfMorph.h"
#include "SwfPainter.h"

namespace swf {
namespace {

bool IsBitmap(uint16_t code) {
    return code == kDefineBits || code == kDefineBitsJpeg2 || code == kDefineBitsJpeg3 || code == kDefineBitsJpeg4 ||
           code == kDefineBitsLossless || code == kDefineBitsLossless2;
}
bool IsDefinition(uint16_t code) {
    // ApplyTag only records definition tags by index; the *At methods parse them when they are
    // first asked for.
    return IsShapeTag(code) || IsMorphTag(code) || IsButtonTag(code) || IsFontTag(code) || IsTextTag(code) ||
           IsBitmap(code) || code == kDefineSprite || code == kDefineVideoStream;
}
uint16_t IdOf(const Tag& tag) {
    // The character id is the first two bytes, little-endian: bytes 0x34 0x12 give 0x1234; shorter
    // data gives 0.
    return tag.data.size() >= 2 ? static_cast<uint16_t>(tag.data[0] | (tag.data[1] << 8)) : 0;
}

// Keeps what was parsed (a damaged character as null, which costs an entry too) in a cache of at
// most kMaxCachedShapeBytes, emptied first when it would grow beyond.
template <typename Key, typename Value>
std::shared_ptr<const Value> KeepParsed(std::unordered_map<Key, std::shared_ptr<const Value>>& cache, size_t& bytes,
                                        Key key, std::optional<Value>&& parsed) {
    // A damaged character is cached as null and charged sizeof(Value), so it is not parsed again
    // and still counts toward the limit.
    std::shared_ptr<const Value> value = parsed ? std::make_shared<const Value>(std::move(*parsed)) : nullptr;
    const size_t size = value ? value->MemoryBytes() : sizeof(Value);
    // The whole cache is dropped instead of evicting entries; values already handed out stay alive
    // through their shared pointers.
    if (bytes + size > kMaxCachedShapeBytes) {
        cache.clear();
        bytes = 0;
    }
    bytes += size;
    cache.emplace(key, value);
    return value;
}

}  // namespace

std::unique_ptr<Movie> Movie::Load(std::span<const uint8_t> bytes) {
    std::optional<MovieFile> file = DecodeMovieFile(bytes);
    if (!file) return nullptr;
    return std::unique_ptr<Movie>(new Movie(std::move(*file)));
}

std::unique_ptr<Movie> Movie::Load(std::vector<uint8_t>&& bytes) {
    std::optional<MovieFile> file = DecodeMovieFile(std::move(bytes));
    if (!file) return nullptr;
    return std::unique_ptr<Movie>(new Movie(std::move(*file)));
}

Movie::Movie(MovieFile file) : file_(std::move(file)) {
    tags_ = ScanTags(file_.Body().subspan(file_.tagsOffset), kMaxTags);
    for (const Tag& tag : tags_.tags) {
        // A video frame tag holds the stream id, a 16-bit frame number and then the packet; all
        // are indexed at load, whatever frame the replay has reached. A repeated frame number
        // keeps its first packet, since map::emplace does not replace.
        if (tag.code != kVideoFrame || tag.data.size() < 4) continue;
        const uint16_t frame = static_cast<uint16_t>(tag.data[2] | (tag.data[3] << 8));
        videoPackets_[IdOf(tag)].emplace(frame, tag.data.subspan(4));
    }
}

int32_t Movie::TotalFrames() const {
    if (file_.headerFrameCount != 0) return file_.headerFrameCount;
    // Without a header count, the ShowFrame count is clamped to the int32 range and to at least 1,
    // so a movie with no ShowFrame still has one frame.
    return std::max<int32_t>(1, static_cast<int32_t>(std::min<size_t>(tags_.showFrames.size(), INT32_MAX)));
}

void Movie::Reset() {
    // Bumping changes_ keeps the saved picture from matching a state replayed from scratch;
    // dictionary and JPEG tables are cleared because the tags before the cursor will be applied
    // again.
    ++changes_;
    cursor_ = 0;
    currentFrame_ = -1;
    dictionary_.clear();
    displayList_.clear();
    background_ = Rgba{255, 255, 255, 255};
    jpegTables_ = {};
}

void Movie::ApplyTag(const Tag& tag) {
    // Every tag but ShowFrame counts as a change, so frames separated only by ShowFrame reuse the
    // saved picture.
    if (tag.code != kShowFrame) ++changes_;
    if (IsDefinition(tag.code)) {
        // An id maps to the index of its defining tag, and a later definition of the same id
        // points it at the newer tag; data too short for an id is ignored.
        if (tag.data.size() >= 2) dictionary_[IdOf(tag)] = cursor_;
        return;
    }
    switch (tag.code) {
        case kFreeCharacter:
            dictionary_.erase(IdOf(tag));
            break;
        case kJpegTables:
            // Bitmaps decoded after this use these tables.
            jpegTables_ = tag.data;
            break;
        case kSetBackgroundColor:
            if (tag.data.size() >= 3) background_ = Rgba{tag.data[0], tag.data[1], tag.data[2], 255};
            break;
        default:
            // A damaged placement is left out; the rest of the frame still shows.
            ApplyControlTag(tag, displayList_);
            break;
    }
}

bool Movie::GotoFrame(int32_t frame) {
    if (frame < 0 || frame >= TotalFrames()) return false;
    // The first call, or going back, replays from the first tag; going forward continues from the
    // cursor.
    if (currentFrame_ < 0 || frame < currentFrame_) Reset();
    const Deadline deadline(kFrameTime);
    // Frame n shows what the tags before its ShowFrame made; a frame the header counts but the
    // tags lack shows the state after the last tag.
    const size_t end =
        static_cast<size_t>(frame) < tags_.showFrames.size() ? tags_.showFrames[frame] : tags_.tags.size();
    for (; cursor_ < end; ++cursor_) {
        // The deadline is checked every 1024 tags; on timeout the partial replay is discarded, so
        // the movie never stands between frames.
        if ((cursor_ & 1023) == 0 && deadline.Passed()) {
            Reset();
            return false;
        }
        ApplyTag(tags_.tags[cursor_]);
    }
    currentFrame_ = frame;
    return true;
}

const Tag* Movie::Character(uint16_t id, size_t* tagIndex) const {
    const auto it = dictionary_.find(id);
    if (it == dictionary_.end()) return nullptr;
    *tagIndex = it->second;
    return &tags_.tags[it->second];
}

std::shared_ptr<const Shape> Movie::ShapeAt(size_t tagIndex, uint16_t ratio) {
    const Tag& tag = tags_.tags[tagIndex];
    // Only morph shapes vary with ratio, so every placement of a plain shape shares the entry with
    // ratio 0.
    if (!IsMorphTag(tag.code)) ratio = 0;
    // Tag index in the high bits, ratio in the low 16: tag 3 at ratio 5 gives 0x30005.
    const uint64_t key = (uint64_t{tagIndex} << 16) | ratio;
    const auto cached = shapes_.find(key);
    if (cached != shapes_.end()) return cached->second;
    return KeepParsed(
        shapes_, cachedShapeBytes_, key,
        IsMorphTag(tag.code) ? ParseMorphShape(tag.code, tag.data, ratio) : ParseShape(tag.code, tag.data));
}

std::shared_ptr<const Font> Movie::FontAt(size_t tagIndex) {
    const auto cached = fonts_.find(tagIndex);
    if (cached != fonts_.end()) return cached->second;
    const Tag& tag = tags_.tags[tagIndex];
    return KeepParsed(fonts_, cachedFontBytes_, tagIndex, ParseFont(tag.code, tag.data));
}

cairo_surface_t* Movie::BitmapAt(size_t tagIndex) {
    const auto cached = bitmaps_.find(tagIndex);
    if (cached != bitmaps_.end()) return cached->second.get();
    const Tag& tag = tags_.tags[tagIndex];
    // The decode uses the JPEG tables as the timeline stands at the first request; a failed decode
    // is cached as null with no bytes counted.
    SurfacePtr bitmap = DecodeBitmap(tag.code, tag.data, jpegTables_);
    const size_t bytes =
        bitmap ? size_t(cairo_image_surface_get_stride(bitmap.get())) * cairo_image_surface_get_height(bitmap.get())
               : 0;
    // Clearing frees every cached surface, so a pointer returned earlier holds only until a later
    // BitmapAt empties the cache.
    if (cachedBitmapBytes_ + bytes > kMaxCachedBitmapBytes) {
        bitmaps_.clear();
        cachedBitmapBytes_ = 0;
    }
    cachedBitmapBytes_ += bytes;
    return bitmaps_.emplace(tagIndex, std::move(bitmap)).first->second.get();
}

const DisplayList* Movie::SpriteAt(size_t tagIndex) {
    const auto cached = sprites_.find(tagIndex);
    if (cached != sprites_.end()) return &cached->second;
    const Tag& tag = tags_.tags[tagIndex];
    if (IsButtonTag(tag.code)) return &sprites_.emplace(tagIndex, ButtonUpState(tag.code, tag.data)).first->second;
    DisplayList list;
    // Sprite data begins with its id and frame count (four bytes), then its own tags; control tags
    // up to the first ShowFrame give the first frame.
    if (tag.data.size() >= 4) {
        const TagList inner = ScanTags(tag.data.subspan(4), kMaxSpriteTags);
        for (const Tag& control : inner.tags) {
            if (control.code == kShowFrame) break;
            ApplyControlTag(control, list);
        }
    }
    return &sprites_.emplace(tagIndex, std::move(list)).first->second;
}

cairo_surface_t* Movie::VideoPictureAt(size_t tagIndex, uint16_t ratio, const Deadline& deadline) {
    auto& decoder = videos_[tagIndex];
    if (!decoder) {
        VideoStreamInfo info;
        // The stream's fields follow its two-byte id; a stream that fails to read leaves no
        // decoder, so each call tries again and returns null.
        if (!ReadVideoStreamInfo(tags_.tags[tagIndex].data.subspan(2), &info)) return nullptr;
        decoder = std::make_unique<VideoDecoder>(info);
    }
    const auto packets = videoPackets_.find(IdOf(tags_.tags[tagIndex]));
    if (packets == videoPackets_.end()) return nullptr;
    return decoder->PictureAt(packets->second, ratio, deadline);
}

bool Movie::Draw(uint8_t* pixels, int width, int height, int stride, ScaleMode mode, Quality quality) {
    // The stride must hold a row and stay a whole number of pixels, and the picture must be within
    // kMaxDrawPixels, before cairo wraps the caller's memory.
    if (currentFrame_ < 0 || pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4 || stride % 4 != 0 ||
        int64_t{width} * height > kMaxDrawPixels) {
        return false;
    }
    SurfacePtr target(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) return false;
    const size_t rowBytes = size_t(width) * 4;
    // Same changes, size, scale mode and quality mean the same picture, so the saved rows are
    // copied instead of painting again.
    if (last_.changes == changes_ && last_.width == width && last_.height == height && last_.mode == mode &&
        last_.quality == quality) {
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + size_t(y) * stride, &last_.pixels[y * rowBytes], rowBytes);
        return true;
    }
    Painter painter(*this, target.get(), quality, Deadline(kFrameTime));
    const bool drawn = painter.DrawStage(displayList_, background_, mode);
    cairo_surface_flush(target.get());
    // Marked stale first, so after a failed draw no later call copies a saved picture; only a
    // completed draw is saved.
    last_.changes = UINT64_MAX;
    if (drawn) {
        // A frame with video may show another picture at the same display list only through a
        // new ratio, which is a change too.
        last_.pixels.resize(rowBytes * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&last_.pixels[y * rowBytes], pixels + size_t(y) * stride, rowBytes);
        // The buffer is moved into the new record, so its storage is reused from one draw to the
        // next.
        last_ = LastPicture{std::move(last_.pixels), width, height, mode, quality, changes_};
    }
    return drawn;
}

}  // namespace swf
