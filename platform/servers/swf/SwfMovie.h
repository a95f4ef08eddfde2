// A loaded movie: its timeline replayed up to a frame (the characters defined so far, the
// display list, the background colour) and that frame drawn with cairo into 32-bit pixels.
// Nothing in a movie is run: scripts and sounds are left out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "CairoOwners.h"
#include "SwfDisplayList.h"
#include "SwfFile.h"
#include "SwfFont.h"
#include "SwfShape.h"
#include "SwfTags.h"
#include "SwfVideo.h"

namespace swf {

enum class Quality { Low, Medium, High };
enum class ScaleMode { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };

class Movie {
public:
    // Null when the bytes are no movie or its head is damaged.
    static std::unique_ptr<Movie> Load(std::span<const uint8_t> file);
    static std::unique_ptr<Movie> Load(std::vector<uint8_t>&& file);

    const Rect& Stage() const { return file_.stage; }
    // The header's count, or the ShowFrame tags counted when it says 0 (at least 1).
    int32_t TotalFrames() const;
    // The frame last gone to, -1 before the first.
    int32_t CurrentFrame() const { return currentFrame_; }
    Rgba Background() const { return background_; }

    // Replays the timeline to the given zero-based frame. False for a frame the movie does not
    // have, or when the replay runs out of time (the movie is then back before its first frame).
    bool GotoFrame(int32_t frame);
    // Draws the current frame over the whole picture: premultiplied B G R A bytes, top row first,
    // `stride` bytes a row (a multiple of 4, at least width * 4). False without a current frame
    // or for a picture beyond the limits.
    bool Draw(uint8_t* pixels, int width, int height, int stride, ScaleMode mode, Quality quality);

    // For the painter: the definition of a character as the timeline stands, or null.
    const Tag* Character(uint16_t id, size_t* tagIndex) const;
    // The shape defined at `tagIndex`; a morph shape at `ratio`.
    std::shared_ptr<const Shape> ShapeAt(size_t tagIndex, uint16_t ratio = 0);
    cairo_surface_t* BitmapAt(size_t tagIndex);
    std::shared_ptr<const Font> FontAt(size_t tagIndex);
    // The first frame's display list of the sprite defined at `tagIndex`, or a button's up state.
    const DisplayList* SpriteAt(size_t tagIndex);
    cairo_surface_t* VideoPictureAt(size_t tagIndex, uint16_t ratio, const Deadline& deadline);
    // The memory the shape cache holds, as its shapes count it (at most kMaxCachedShapeBytes).
    size_t CachedShapeBytes() const { return cachedShapeBytes_; }

private:
    explicit Movie(MovieFile file);
    void Reset();
    void ApplyTag(const Tag& tag);

    MovieFile file_;
    TagList tags_;
    // Replay state. `changes_` counts the tags that changed what a frame shows, so that a frame
    // like the one drawn last is copied instead of drawn again.
    uint64_t changes_ = 0;
    size_t cursor_ = 0;
    int32_t currentFrame_ = -1;
    std::unordered_map<uint16_t, size_t> dictionary_;  // character id -> defining tag
    DisplayList displayList_;
    Rgba background_{255, 255, 255, 255};
    std::span<const uint8_t> jpegTables_;
    // Caches by defining tag (shapes: and ratio, for morph shapes).
    std::unordered_map<uint64_t, std::shared_ptr<const Shape>> shapes_;
    size_t cachedShapeBytes_ = 0;
    // Fonts, counted like shapes and against the same limit.
    std::unordered_map<size_t, std::shared_ptr<const Font>> fonts_;
    size_t cachedFontBytes_ = 0;
    std::unordered_map<size_t, SurfacePtr> bitmaps_;
    size_t cachedBitmapBytes_ = 0;
    std::unordered_map<size_t, DisplayList> sprites_;
    std::unordered_map<size_t, std::unique_ptr<VideoDecoder>> videos_;
    // Video packets by stream character id, then frame number.
    std::unordered_map<uint16_t, std::map<uint16_t, std::span<const uint8_t>>> videoPackets_;
    // The last picture drawn, and what it was drawn of.
    struct LastPicture {
        std::vector<uint8_t> pixels;  // width * 4 bytes a row
        int width = 0, height = 0;
        ScaleMode mode{};
        Quality quality{};
        uint64_t changes = UINT64_MAX;
    } last_;
};

}  // namespace swf
