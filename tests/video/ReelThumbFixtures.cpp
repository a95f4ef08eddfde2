// The video fixtures: copies of the shared clips, some patched byte by byte.
#include "ReelThumbFixtures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "peekora_test/MediaFixtures.h"

namespace peekora_test {
namespace {
using peekora_test::ReadFileBytes;
using peekora_test::WriteFileBytes;

// Writes value big-endian, most significant byte first, as ISO media boxes store integers:
// 0x00010000 becomes 00 01 00 00. There is no bounds check, so callers test the range first.
void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Returns the first match anywhere in the file, found by plain byte search rather than by walking
// boxes. Returns npos when the text is absent, so callers must test for it before adding offsets.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text) {
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

// The linear part (a, b, c, d) of a 16.16 transformation matrix.
struct Turn {
    // These are raw 16.16 fixed-point words as stored, so kMinusOne is the two's complement of
    // kOne.
    uint32_t a, b, c, d;
};
constexpr uint32_t kOne = 0x00010000, kMinusOne = 0xFFFF0000;
constexpr Turn kIdentity{kOne, 0, 0, kOne}, kClockwise{0, kOne, kMinusOne, 0}, kMirror{kMinusOne, 0, 0, kOne};

// matrix is the offset of the nine-word matrix. a and b sit at +0 and +4, c and d at +12 and +16.
// The words at +8 and +20, and those from +24 on, keep their stored values.
void PutTurn(std::vector<uint8_t>& bytes, size_t matrix, Turn turn) {
    PutBe32(bytes, matrix + 0, turn.a);
    PutBe32(bytes, matrix + 4, turn.b);
    PutBe32(bytes, matrix + 12, turn.c);
    PutBe32(bytes, matrix + 16, turn.d);
}

// Quadrants whose track header and movie header carry the given matrices.
void MakeTurned(const std::string& dir, const std::string& name, Turn track, Turn movie) {
    std::vector<uint8_t> bytes = ReadFileBytes(SharedMedia("quadrants-320x180-25fps-2s-h264.mp4"));
    // Find gives the offset of the box type, and +4 reaches the version byte.
    const size_t tkhd = Find(bytes, "tkhd");
    const size_t mvhd = Find(bytes, "mvhd");
    // 40 and 36 are the version-0 field bytes before each matrix, version and flags included. The
    // check keeps the 20 bytes through d inside the file, and bytes[mvhd + 4] is the movie
    // header's version.
    if (tkhd == std::string::npos || tkhd + 4 + 40 + 20 > bytes.size() || mvhd == std::string::npos ||
        mvhd + 4 + 36 + 20 > bytes.size() || bytes[mvhd + 4] != 0) {
        ADD_FAILURE() << "no version-0 movie and track headers in quadrants.mp4";
        return;
    }
    PutTurn(bytes, tkhd + 4 + 40, track);  // version 0: flags, times, id, reserved, duration, reserved
    PutTurn(bytes, mvhd + 4 + 36, movie);  // version 0: flags, times, time scale, duration, rate, volume
    WriteFileBytes(dir + "/" + name, bytes);
}

// When damaged is set, the PNG-cover clip is taken and patched; otherwise the JPEG-cover clip is
// copied unchanged.
void MakeCover(const std::string& dir, const std::string& name, bool damaged) {
    std::vector<uint8_t> movie = ReadFileBytes(
        SharedMedia(damaged ? "blue-320x180-2s-h264-png-cover.mp4" : "blue-320x180-2s-h264-jpeg-cover.mp4"));
    if (damaged) {
        // +4 skips the chunk type, so the 20 overwritten bytes open the first IDAT payload, and
        // the check keeps all 24 bytes inside the file.
        size_t idat = Find(movie, "IDAT");
        if (idat == std::string::npos || idat + 24 > movie.size()) {
            ADD_FAILURE() << "no PNG data in the cover";
            return;
        }
        // Garbage in place of the compressed rows: the header still tells the picture's size.
        std::fill(movie.begin() + static_cast<long>(idat) + 4, movie.begin() + static_cast<long>(idat) + 24,
                  uint8_t{0xA5});
    }
    WriteFileBytes(dir + "/" + name, movie);
}

void MakeUnknownCodec(const std::string& dir, const std::string& name) {
    std::vector<uint8_t> movie = ReadFileBytes(SharedMedia("testsrc2-320x240-25fps-1s-h264.mkv"));
    size_t codecId = Find(movie, "V_MPEG4/ISO/AVC");
    if (codecId == std::string::npos) {
        ADD_FAILURE() << "no codec identifier in the H.264 Matroska clip";
        return;
    }
    // The replacement has the same 15-byte length and is copied without a terminator, so no
    // Matroska element size changes; only the identifier text does.
    std::memcpy(movie.data() + codecId, "V_PEEKO/ISO/XYZ", 15);
    WriteFileBytes(dir + "/" + name, movie);
}

// Builds one fixture by name, comparing names as strings against the header's constants. An
// unknown name reports a failure and writes nothing, so Fixture still returns the path of a
// missing file.
void Generate(const std::string& dir, const std::string& name) {
    if (name == kClip) {
        CopySharedMedia("testsrc2-320x240-25fps-4s-h264-gop25.mp4", dir, name);
    } else if (name == kBlack) {
        CopySharedMedia("black-320x240-25fps-4s-h264-gop25.mp4", dir, name);
    } else if (name == kPortrait || name == kPortraitMixedCase || name == kPortraitUpperCase ||
               name == kPortraitAsMatroska || name == kPortrait3gp || name == kPortraitQt) {
        // All six portrait names share one recipe: a clockwise track matrix and an identity movie
        // matrix. Only the name, and so the extension, differs.
        MakeTurned(dir, name, kClockwise, kIdentity);
    } else if (name == kMovieTurned) {
        MakeTurned(dir, name, kIdentity, kClockwise);
    } else if (name == kBothTurned) {
        MakeTurned(dir, name, kClockwise, kClockwise);
    } else if (name == kMirrorThenTurned) {
        MakeTurned(dir, name, kMirror, kClockwise);
    } else if (name == kCover || name == kBrokenCover) {
        MakeCover(dir, name, name == kBrokenCover);
    } else if (name == kOneKeyFrameTs) {
        CopySharedMedia("testsrc2-320x240-25fps-4s-h264-one-key.ts", dir, name);
    } else if (name == kOneKeyFrameBlackTs) {
        CopySharedMedia("black-320x240-25fps-4s-h264-one-key.ts", dir, name);
    } else if (name == kUnknownCodec) {
        MakeUnknownCodec(dir, name);
    } else if (name == kFlash) {
        std::vector<uint8_t> flash = {'F', 'W', 'S', 10, 40, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00};
        // resize pads the header bytes with zeros to 40 bytes in all.
        flash.resize(40, 0);
        WriteFileBytes(dir + "/" + name, flash);
    } else {
        ADD_FAILURE() << "unknown fixture " << name;
    }
}

// Owns the process's fixture folder. Its destructor runs during static destruction and removes the
// whole tree, using the error_code overload so a failure at exit is ignored instead of thrown.
struct FolderOwner {
    std::string path;
    ~FolderOwner() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& FixtureFolder() {
    // As a function-local static, the lambda runs once on the first call, and every later call,
    // including both in Fixture, returns the same path.
    static FolderOwner folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "reelthumb-fixtures-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, through pattern's writable buffer, and
        // creates the folder.
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        return FolderOwner{pattern};
    }();
    return folder.path;
}

std::string Fixture(const std::string& name) {
    const std::string path = FixtureFolder() + "/" + name;
    // A fixture is generated only when absent, so it is built once per process and shared by later
    // tests. One whose generation failed is tried again on the next call.
    if (!std::filesystem::exists(path)) Generate(FixtureFolder(), name);
    return path;
}

}  // namespace peekora_test
