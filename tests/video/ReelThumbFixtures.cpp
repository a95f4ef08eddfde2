// Generation of the video fixtures.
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

void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

size_t Find(const std::vector<uint8_t>& bytes, const std::string& text) {
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

const std::string kX264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
const std::string kOneKeyFrame =
    " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 1000 -bf 0 -x264-params scenecut=0";

// The linear part (a, b, c, d) of a 16.16 transformation matrix.
struct Turn {
    uint32_t a, b, c, d;
};
constexpr uint32_t kOne = 0x00010000, kMinusOne = 0xFFFF0000;
constexpr Turn kIdentity{kOne, 0, 0, kOne}, kClockwise{0, kOne, kMinusOne, 0}, kMirror{kMinusOne, 0, 0, kOne};

void PutTurn(std::vector<uint8_t>& bytes, size_t matrix, Turn turn) {
    PutBe32(bytes, matrix + 0, turn.a);
    PutBe32(bytes, matrix + 4, turn.b);
    PutBe32(bytes, matrix + 12, turn.c);
    PutBe32(bytes, matrix + 16, turn.d);
}

// Quadrants whose track header and movie header carry the given matrices.
void MakeTurned(const std::string& dir, const std::string& name, Turn track, Turn movie) {
    const std::string quadrants =
        "\"color=red:s=160x90:r=25:d=2[a];color=green:s=160x90:r=25:d=2[b];color=blue:s=160x90:r=25:d=2[c];"
        "color=white:s=160x90:r=25:d=2[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack\"";
    MakeMediaFixture(dir, "quadrants.mp4", "-f lavfi -i " + quadrants + kX264 + "-g 25");
    std::vector<uint8_t> bytes = ReadFileBytes(dir + "/quadrants.mp4");
    const size_t tkhd = Find(bytes, "tkhd");
    const size_t mvhd = Find(bytes, "mvhd");
    if (tkhd == std::string::npos || tkhd + 4 + 40 + 20 > bytes.size() || mvhd == std::string::npos ||
        mvhd + 4 + 36 + 20 > bytes.size() || bytes[mvhd + 4] != 0) {
        ADD_FAILURE() << "no version-0 movie and track headers in quadrants.mp4";
        return;
    }
    PutTurn(bytes, tkhd + 4 + 40, track);  // version 0: flags, times, id, reserved, duration, reserved
    PutTurn(bytes, mvhd + 4 + 36, movie);  // version 0: flags, times, time scale, duration, rate, volume
    WriteFileBytes(dir + "/" + name, bytes);
}

void MakeCover(const std::string& dir, const std::string& name, bool damaged) {
    const std::string picture = damaged ? "cover.png" : "cover.jpg";
    MakeMediaFixture(dir, picture, "-f lavfi -i color=red:s=100x100 -frames:v 1");
    MakeMediaFixture(dir, "covered.mp4",
                     "-f lavfi -i color=blue:s=320x180:r=25:d=2 -i " + dir + "/" + picture +
                         " -map 0 -map 1 -c:v:0 libx264 -preset ultrafast -pix_fmt:v:0 yuv420p -g 25 "
                         "-c:v:1 copy -disposition:v:1 attached_pic");
    std::vector<uint8_t> movie = ReadFileBytes(dir + "/covered.mp4");
    if (damaged) {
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
    MakeMediaFixture(dir, "avc.mkv", "-f lavfi -i testsrc2=s=320x240:r=25:d=1" + kX264);
    std::vector<uint8_t> movie = ReadFileBytes(dir + "/avc.mkv");
    size_t codecId = Find(movie, "V_MPEG4/ISO/AVC");
    if (codecId == std::string::npos) {
        ADD_FAILURE() << "no codec identifier in avc.mkv";
        return;
    }
    std::memcpy(movie.data() + codecId, "V_PEEKO/ISO/XYZ", 15);
    WriteFileBytes(dir + "/" + name, movie);
}

void Generate(const std::string& dir, const std::string& name) {
    if (name == kClip) {
        MakeMediaFixture(dir, name, "-f lavfi -i testsrc2=s=320x240:r=25:d=4" + kX264 + "-g 25");
    } else if (name == kBlack) {
        MakeMediaFixture(dir, name, "-f lavfi -i color=black:s=320x240:r=25:d=4" + kX264 + "-g 25");
    } else if (name == kPortrait || name == kPortraitMixedCase || name == kPortraitUpperCase ||
               name == kPortraitAsMatroska || name == kPortrait3gp || name == kPortraitQt) {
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
        MakeMediaFixture(dir, name, "-f lavfi -i testsrc2=s=320x240:r=25:d=4" + kOneKeyFrame);
    } else if (name == kOneKeyFrameBlackTs) {
        MakeMediaFixture(dir, name, "-f lavfi -i color=black:s=320x240:r=25:d=4" + kOneKeyFrame);
    } else if (name == kUnknownCodec) {
        MakeUnknownCodec(dir, name);
    } else if (name == kFlash) {
        std::vector<uint8_t> flash = {'F', 'W', 'S', 10, 40, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00};
        flash.resize(40, 0);
        WriteFileBytes(dir + "/" + name, flash);
    } else {
        ADD_FAILURE() << "unknown fixture " << name;
    }
}

struct FolderOwner {
    std::string path;
    ~FolderOwner() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& FixtureFolder() {
    static FolderOwner folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "reelthumb-fixtures-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        return FolderOwner{pattern};
    }();
    return folder.path;
}

std::string Fixture(const std::string& name) {
    const std::string path = FixtureFolder() + "/" + name;
    if (!std::filesystem::exists(path)) Generate(FixtureFolder(), name);
    return path;
}

}  // namespace peekora_test
