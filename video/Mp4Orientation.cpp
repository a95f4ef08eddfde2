// The moov/mvhd and moov/trak/tkhd box walk behind the MPEG-4 orientation.
#include "Mp4Orientation.h"

#include <cstring>
#include <limits>
#include <optional>

#include "StreamReader.h"

namespace {

// Enough for any real file (a box header per 8 bytes of a hostile one would otherwise mean
// millions of reads before the end of the stream).
constexpr int kMaxBoxes = 100000;
constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

enum class Walk {
    Found,     // the track's matrix was read; the walk is over
    Stop,      // unreadable or invalid data; the walk is over
    NotFound,  // this level holds no matching track; the parent goes on with its siblings
};

// The linear part of a transformation matrix: x' = a x + c y, y' = b x + d y, each entry a
// signed fixed-point number (only signs and zeros matter to the orientation, so where the point
// lies does not). 128 bits hold the sum of two products of 32-bit entries whatever they are.
struct Linear {
    __int128 a = 1, b = 0, c = 0, d = 1;
};

Linear FromFile(const uint32_t (&matrix)[9]) {
    const auto entry = [](uint32_t value) { return static_cast<__int128>(static_cast<int32_t>(value)); };
    return {entry(matrix[0]), entry(matrix[1]), entry(matrix[3]), entry(matrix[4])};
}

// The track's transformation followed by the movie's, as the format applies them (row vectors:
// the product track x movie), exact.
Linear Compose(const Linear& track, const Linear& movie) {
    return {track.a * movie.a + track.b * movie.c, track.a * movie.b + track.b * movie.d,
            track.c * movie.a + track.d * movie.c, track.c * movie.b + track.d * movie.d};
}

// The orientation code whose turn or mirror the matrix is, whatever it scales along each axis (a
// scale belongs to the display size, not to the orientation), or 0 for any other matrix (sheared,
// turned by another angle, or flattening an axis).
uint16_t OrientationOf(const Linear& m) {
    const auto sign = [](__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    struct Row {
        int a, b, c, d;
        uint16_t code;
    };
    static constexpr Row kRows[] = {
        {1, 0, 0, 1, 1}, {-1, 0, 0, 1, 2}, {-1, 0, 0, -1, 3}, {1, 0, 0, -1, 4},
        {0, 1, 1, 0, 5}, {0, 1, -1, 0, 6}, {0, -1, -1, 0, 7}, {0, -1, 1, 0, 8},
    };
    for (const Row& row : kRows)
        if (sign(m.a) == row.a && sign(m.b) == row.b && sign(m.c) == row.c && sign(m.d) == row.d) return row.code;
    return 0;
}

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
        if (track_) {
            // Without a movie header the movie's transformation is the identity.
            if (const uint16_t code = OrientationOf(Compose(*track_, movie_.value_or(Linear{})))) orientation_ = code;
        } else if (invalid_) {
            orientation_ = 1;
        }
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

    bool ReadMatrix(uint32_t (&matrix)[9], uint64_t end) {
        for (uint32_t& value : matrix)
            if (!ReadBe32(value, end)) return false;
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

    // The boxes of one level, up to `end` (the parent's end, or no limit at the top). Inside the
    // movie box the movie header is read too, before or after the track: a track found first
    // lets the walk go on through the movie's other boxes for it.
    Walk Level(int depth, uint64_t end) {
        const bool movieLevel = depth == 1;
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

            if (movieLevel && !movie_ && std::memcmp(type, "mvhd", 4) == 0) {
                MovieHeader(boxEnd);
                if (track_) return Walk::Found;
            } else if (std::memcmp(type, kPath[depth], 4) == 0 && !(movieLevel && track_)) {
                Walk result = depth == 2 ? TrackHeader(boxEnd) : Level(depth + 1, boxEnd);
                if (result == Walk::Found && movieLevel && !movie_) result = Walk::NotFound;
                if (result != Walk::NotFound) return result;
            }
            if (!SeekTo(boxEnd)) return Walk::Stop;
        }
        return movieLevel && track_ ? Walk::Found : Walk::NotFound;
    }

    Walk Invalid() {
        invalid_ = true;
        return Walk::Stop;
    }

    // A tkhd payload read in its version-0 layout.
    Walk TrackHeader(uint64_t end) {
        uint32_t trackId;
        if (!SeekTo(position_ + 12) || !ReadBe32(trackId, end)) return Walk::Stop;
        if (static_cast<int32_t>(trackId) != trackId_) return Walk::NotFound;
        uint32_t matrix[9];
        if (!SeekTo(position_ + 24) || !ReadMatrix(matrix, end)) return Walk::Stop;
        track_ = FromFile(matrix);
        return Walk::Found;
    }

    // The movie header's matrix, in the layout its version gives (64-bit times in version 1).
    // A header that cannot be read, or of an unknown version, counts as the identity.
    void MovieHeader(uint64_t end) {
        movie_ = Linear{};
        uint8_t version = 0;
        if (!Read(&version, 1, end) || version > 1) return;
        const uint64_t matrixAt = version == 1 ? 48 : 36;  // after times, scale, duration, rate, volume
        uint32_t matrix[9];
        if (!Fits(matrixAt - 1 + sizeof matrix, end) || !SeekTo(position_ + matrixAt - 1) || !ReadMatrix(matrix, end))
            return;
        // A singular matrix would flatten the picture to a line: no writer means that (a header
        // left all zero says nothing), so the track's matrix alone decides.
        const Linear read = FromFile(matrix);
        if (read.a * read.d - read.b * read.c != 0) movie_ = read;
    }

    StreamReader stream_;
    int32_t trackId_;
    uint16_t orientation_;
    uint64_t position_ = 0;
    int boxes_ = 0;
    std::optional<Linear> track_;  // the matrix of the wanted track, once read
    std::optional<Linear> movie_;  // the movie header's matrix, once read
    bool invalid_ = false;         // a box size below its header's (the file is no MPEG-4 one)
};

}  // namespace

uint16_t DetermineMp4Orientation(IStream* stream, int32_t trackId, uint16_t orientation) {
    if (!stream) return orientation;
    return BoxWalker(stream, trackId, orientation).Run();
}
