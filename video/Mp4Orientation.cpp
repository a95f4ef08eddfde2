// The moov/trak/tkhd box walk behind the MPEG-4 orientation.
#include "Mp4Orientation.h"

#include <cstring>
#include <limits>

#include "StreamReader.h"

namespace {

// Enough for any real file (a box header per 8 bytes of a hostile one would otherwise mean
// millions of reads before the end of the stream).
constexpr int kMaxBoxes = 100000;
constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

enum class Walk {
    Found,     // a matrix was read; the walk is over
    Stop,      // unreadable or invalid data; the walk is over
    NotFound,  // this level holds no matching track; the parent goes on with its siblings
};

class BoxWalker {
public:
    BoxWalker(IStream* stream, int32_t trackId, uint16_t orientation)
        : stream_(stream), trackId_(trackId), orientation_(orientation) {}

    uint16_t Run() {
        uint64_t start = 0;
        if (!stream_.Position(&start)) return orientation_;
        if (stream_.Rewind()) {
            position_ = 0;
            Level(0, kNoEnd);
        }
        stream_.Seek(static_cast<int64_t>(start), STREAM_SEEK_SET);
        return orientation_;
    }

private:
    static constexpr char kPath[3][5] = {"moov", "trak", "tkhd"};

    // The reads stay inside `end`, the end of the box they are in.
    bool Read(void* buffer, ULONG size, uint64_t end) {
        if (!Fits(size, end) || !stream_.Read(buffer, size)) return false;
        position_ += size;
        return true;
    }

    bool ReadBe32(uint32_t& value, uint64_t end) {
        if (!Fits(4, end) || !stream_.ReadU32(true, &value)) return false;
        position_ += 4;
        return true;
    }

    bool ReadBe64(uint64_t& value, uint64_t end) {
        if (!Fits(8, end) || !stream_.ReadU64(true, &value)) return false;
        position_ += 8;
        return true;
    }

    bool Fits(uint64_t size, uint64_t end) const { return position_ <= end && end - position_ >= size; }

    // Moves forward to `target`; a target before the current position is refused.
    bool SeekTo(uint64_t target) {
        if (target < position_ || target > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        if (target == position_) return true;
        if (!stream_.Seek(static_cast<int64_t>(target), STREAM_SEEK_SET)) return false;
        position_ = target;
        return true;
    }

    // The boxes of one level, up to `end` (the parent's end, or no limit at the top).
    Walk Level(int depth, uint64_t end) {
        while (position_ < end) {
            if (++boxes_ > kMaxBoxes) return Walk::Stop;
            const uint64_t boxStart = position_;
            uint32_t size32;
            char type[4];
            if (!ReadBe32(size32, end) || !Read(type, sizeof type, end)) return Walk::Stop;
            uint64_t size = size32;
            if (size32 == 1) {
                if (!ReadBe64(size, end)) return Walk::Stop;
                if (size < 16) return Invalid();
            } else if (size32 < 8) {
                return Invalid();
            }
            // A box that claims to run past its parent (or past 2^64) is damaged data.
            if (size > end - boxStart) return Walk::Stop;
            const uint64_t boxEnd = boxStart + size;

            if (std::memcmp(type, kPath[depth], 4) != 0) {
                if (!SeekTo(boxEnd)) return Walk::Stop;
                continue;
            }
            Walk result = depth == 2 ? TrackHeader(boxEnd) : Level(depth + 1, boxEnd);
            if (result != Walk::NotFound) return result;
            if (!SeekTo(boxEnd)) return Walk::Stop;
        }
        return Walk::NotFound;
    }

    Walk Invalid() {
        orientation_ = 1;
        return Walk::Stop;
    }

    // A tkhd payload read in its version-0 layout.
    Walk TrackHeader(uint64_t end) {
        uint32_t trackId;
        if (!SeekTo(position_ + 12) || !ReadBe32(trackId, end)) return Walk::Stop;
        if (static_cast<int32_t>(trackId) != trackId_) return Walk::NotFound;
        uint32_t matrix[9];
        if (!SeekTo(position_ + 24)) return Walk::Stop;
        for (uint32_t& value : matrix)
            if (!ReadBe32(value, end)) return Walk::Stop;
        constexpr uint32_t kOne = 0x00010000, kMinusOne = 0xFFFF0000;
        const uint32_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
        if (a == kOne && b == 0 && c == 0 && d == kOne)
            orientation_ = 1;
        else if (a == 0 && b == kOne && c == kMinusOne && d == 0)
            orientation_ = 6;
        else if (a == 0 && b == kMinusOne && c == kOne && d == 0)
            orientation_ = 8;
        else if (a == kMinusOne && b == 0 && c == 0 && d == kMinusOne)
            orientation_ = 3;
        return Walk::Found;
    }

    StreamReader stream_;
    int32_t trackId_;
    uint16_t orientation_;
    uint64_t position_ = 0;
    int boxes_ = 0;
};

}  // namespace

uint16_t DetermineMp4Orientation(IStream* stream, int32_t trackId, uint16_t orientation) {
    if (!stream) return orientation;
    return BoxWalker(stream, trackId, orientation).Run();
}
