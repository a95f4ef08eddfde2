// The moov/trak/tkhd and moov/mvhd walk over byte-built MPEG-4 files.
#include <gtest/gtest.h>

#include "Mp4Orientation.h"
#include "peekora_test/ByteStream.h"

namespace peekora_test {
namespace {

using Blob = std::string;

// Checks how DetermineMp4Orientation turns the rotation matrices in an MPEG-4 file into an
// orientation code, using files assembled byte by byte. Be32, Be64, Box and LargeBox write
// big-endian sizes and box headers, and Tkhd, Mvhd, Track and Movie nest them into moov/trak/tkhd
// with an optional moov/mvhd. The parameterised table pairs each file with the expected code,
// starting from 2 so that "left unchanged" is visible. Separate tests cover children that overrun
// their parents, the stream's seek order and restored position, and the limit on the number of
// boxes walked.
Blob Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
Blob Be64(uint64_t v) {
    return Be32(static_cast<uint32_t>(v >> 32)) + Be32(static_cast<uint32_t>(v));
}

Blob Box(const char* type, const Blob& payload) {
    // The 32-bit size counts the 8-byte header, so an empty payload gives a box of size 8.
    return Be32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}
Blob LargeBox(const char* type, const Blob& payload) {
    // A size field of 1 marks a 64-bit size after the type, which then counts the 16-byte header.
    return Be32(1) + type + Be64(16 + payload.size()) + payload;
}

// Matrix entries are 16.16 fixed point: kOne is 1.0 and kMinusOne, read as signed, is -1.0.
constexpr uint32_t kOne = 0x00010000, kMinusOne = 0xFFFF0000;
struct Matrix {
    uint32_t a, b, c, d;
};
constexpr Matrix kIdentity{kOne, 0, 0, kOne};
// Only the top-left 2 by 2 part varies; for example kClockwise has a = 0, b = 1, c = -1, d = 0.
constexpr Matrix kClockwise{0, kOne, kMinusOne, 0};
constexpr Matrix kAnticlockwise{0, kMinusOne, kOne, 0};
constexpr Matrix kUpsideDown{kMinusOne, 0, 0, kMinusOne};
constexpr Matrix kMirrorX{kMinusOne, 0, 0, kOne};

Blob MatrixBytes(Matrix m) {
    // Nine 32-bit entries follow in row order: a, b and a zero, then c, d and a zero, then two
    // zero translations and a fixed last entry.
    return Be32(m.a) + Be32(m.b) + Be32(0) + Be32(m.c) + Be32(m.d) + Be32(0) + Be32(0) + Be32(0) + Be32(0x40000000);
}

// A version-0 track header; version 1 widens the two times to 64 bits.
Blob Tkhd(uint32_t trackId, Matrix m, int version = 0) {
    // Version in the top byte of the version-and-flags word, with flags 0.
    Blob p = Be32(static_cast<uint32_t>(version) << 24);
    p += version == 1 ? Be64(0) + Be64(0) : Be32(0) + Be32(0);
    p += Be32(trackId) + Be32(0) + (version == 1 ? Be64(1000) : Be32(1000)) + Be64(0);
    p += Blob(8, '\0');  // layer, alternate group, volume, reserved
    p += MatrixBytes(m);
    // Width and height of 1280 by 720 in 16.16 fixed point close the header.
    p += Be32(1280u << 16) + Be32(720u << 16);
    return Box("tkhd", p);
}


// A movie header; version 1 widens the two times and the duration to 64 bits.
Blob Mvhd(Matrix m, int version = 0) {
    Blob p = Be32(static_cast<uint32_t>(version) << 24);
    // Timescale 1000 and duration 5000 sit between the times in both versions; only the widths of
    // the fields change.
    p += version == 1 ? Be64(0) + Be64(0) + Be32(1000) + Be64(5000) : Be32(0) + Be32(0) + Be32(1000) + Be32(5000);
    p += Be32(0x00010000) + Blob{'\x01', '\0'} + Blob(10, '\0');  // rate, volume, reserved
    p += MatrixBytes(m) + Blob(24, '\0') + Be32(2);               // pre-defined, next track id
    return Box("mvhd", p);
}

Blob Ftyp() {
    return Box("ftyp", "isom" + Be32(0x200) + "isomiso2avc1mp41");
}
// Movie gives the header first and an identity movie matrix by default, so the track's matrix
// alone decides unless a case passes its own.
Blob Movie(const Blob& tracks, const Blob& movieHeader = Mvhd(kIdentity)) {
    return Ftyp() + Box("moov", movieHeader + tracks);
}
Blob Track(const Blob& tkhd) {
    // The 40-byte media box is only there so the track holds a child other than its header.
    return Box("trak", tkhd + Box("mdia", Blob(40, '\0')));
}

// The default asks about track 1 and starts from 2, the value the walk returns when it cannot
// decide.
uint16_t Orient(const Blob& file, int32_t trackId = 1, uint16_t start = 2) {
    ComPtr<ByteStream> stream = ByteStream::FromString(file);
    return DetermineMp4Orientation(stream.Get(), trackId, start);
}

struct OrientationCase {
    const char* name;
    Blob file;
    uint16_t expected;  // starting from 2, so "unchanged" is visible
};

class Mp4OrientationTable : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Mp4OrientationTable, MapsTheMatrix) {
    EXPECT_EQ(Orient(GetParam().file), GetParam().expected);
}

// The expected codes show the order: the track's matrix is applied first, then the movie's. A
// clockwise turn in both gives 3, while a mirror then turn gives 7 and a turn then mirror gives 5.
// Scale is dropped, but shear or a zero entry leaves the start value. A box size of 0, of 5, or a
// large size below 16 yields 1, whereas a missing movie or a cut-short file returns the start
// value of 2.
const OrientationCase kCases[] = {
    {"Identity", Movie(Track(Tkhd(1, kIdentity))), 1},
    {"PortraitClockwise", Movie(Track(Tkhd(1, kClockwise))), 6},
    {"PortraitAnticlockwise", Movie(Track(Tkhd(1, kAnticlockwise))), 8},
    {"UpsideDown", Movie(Track(Tkhd(1, kUpsideDown))), 3},
    {"MirroredLeftToRight", Movie(Track(Tkhd(1, kMirrorX))), 2},
    {"MirroredTopToBottom", Movie(Track(Tkhd(1, {kOne, 0, 0, kMinusOne}))), 4},
    {"Transposed", Movie(Track(Tkhd(1, {0, kOne, kOne, 0}))), 5},
    {"Transverse", Movie(Track(Tkhd(1, {0, kMinusOne, kMinusOne, 0}))), 7},
    // A scale is the display size's: the turn is read whatever the scale of either matrix.
    {"ScaledTrackThenMovieTurn", Movie(Track(Tkhd(1, {2 * kOne, 0, 0, 2 * kOne})), Mvhd(kUpsideDown)), 3},
    {"MovieDoublesHeightTrackTurns", Movie(Track(Tkhd(1, kClockwise)), Mvhd({kOne, 0, 0, 2 * kOne})), 6},
    {"ShearedUnchanged", Movie(Track(Tkhd(1, {kOne, kOne, 0, kOne}))), 2},
    {"FlattenedUnchanged", Movie(Track(Tkhd(1, {kOne, 0, 0, 0}))), 2},
    // The movie's transformation follows the track's.
    {"MovieTurnOnly", Movie(Track(Tkhd(1, kIdentity)), Mvhd(kClockwise)), 6},
    {"MovieTurnVersion1", Movie(Track(Tkhd(1, kIdentity)), Mvhd(kAnticlockwise, 1)), 8},
    {"MovieAndTrackTurnsAdd", Movie(Track(Tkhd(1, kClockwise)), Mvhd(kClockwise)), 3},
    {"MovieTurnUndoesTrackTurn", Movie(Track(Tkhd(1, kClockwise)), Mvhd(kAnticlockwise)), 1},
    {"TrackMirrorThenMovieTurn", Movie(Track(Tkhd(1, kMirrorX)), Mvhd(kClockwise)), 7},
    {"TrackTurnThenMovieMirror", Movie(Track(Tkhd(1, kClockwise)), Mvhd(kMirrorX)), 5},
    {"MovieHalvesTrackDoubles", Movie(Track(Tkhd(1, {2 * kOne, 0, 0, 2 * kOne})), Mvhd({kOne / 2, 0, 0, kOne / 2})), 1},
    {"MovieHeaderAfterTracks", Ftyp() + Box("moov", Track(Tkhd(1, kIdentity)) + Mvhd(kClockwise)), 6},
    {"EmptyMovieHeaderIgnored", Movie(Track(Tkhd(1, kClockwise)), Box("mvhd", Blob(100, '\0'))), 6},
    {"ShortMovieHeaderIgnored", Movie(Track(Tkhd(1, kClockwise)), Box("mvhd", Blob(30, '\x7F'))), 6},
    {"UnknownMovieHeaderVersionIgnored",
     Movie(Track(Tkhd(1, kClockwise)), Box("mvhd", Be32(2u << 24) + Blob(96, '\xFF'))), 6},
    {"MovieTurnWithoutTheTrackUnchanged", Movie(Track(Tkhd(2, kIdentity)), Mvhd(kClockwise)), 2},
    {"MovieHeaderOutsideTheMovieIgnored", Ftyp() + Mvhd(kClockwise) + Box("moov", Track(Tkhd(1, kIdentity))), 1},
    {"Version1HeaderUnchanged", Movie(Track(Tkhd(1, kClockwise, 1))), 2},
    {"SecondTrackIsTheVideo", Movie(Track(Tkhd(2, kUpsideDown)) + Track(Tkhd(1, kClockwise))), 6},
    {"NoMatchingTrack", Movie(Track(Tkhd(2, kClockwise)) + Track(Tkhd(3, kClockwise))), 2},
    {"BoxesBeforeHeaderSkipped", Movie(Box("trak", Box("edts", Blob(28, 'e')) + Tkhd(1, kClockwise))), 6},
    {"MediaDataBeforeMovie",
     Ftyp() + Box("free", "") + Box("mdat", Blob(500, 'm')) + Box("moov", Track(Tkhd(1, kAnticlockwise))), 8},
    {"LargeSizeBoxSkipped", Ftyp() + LargeBox("mdat", Blob(64, 'm')) + Box("moov", Track(Tkhd(1, kClockwise))), 6},
    {"LargeSizeMovieEntered", Ftyp() + LargeBox("moov", Track(Tkhd(1, kClockwise))), 6},
    {"SizeZeroGivesUpright", Ftyp() + Be32(0) + "moov" + Track(Tkhd(1, kClockwise)), 1},
    {"SizeFiveGivesUpright", Ftyp() + Be32(5) + "free" + Box("moov", Track(Tkhd(1, kClockwise))), 1},
    {"LargeSizeBelowSixteenGivesUpright",
     Ftyp() + Be32(1) + "free" + Be64(15) + Box("moov", Track(Tkhd(1, kClockwise))), 1},
    {"LargeSizeZeroGivesUpright", Ftyp() + Be32(1) + "free" + Be64(0) + Box("moov", Track(Tkhd(1, kClockwise))), 1},
    {"NoMovie", Ftyp() + Box("mdat", Blob(100, 'm')), 2},
    {"TruncatedHeaderUnchanged", Movie(Track(Tkhd(1, kClockwise))).substr(0, 200), 2},
    {"CutInsideSizeWord", Ftyp() + Be32(100).substr(0, 3), 2},
    {"Empty", "", 2},
};

// Each instance is named after its case, so a failure names the file layout.
INSTANTIATE_TEST_SUITE_P(Files, Mp4OrientationTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4Orientation, AChildNeverRunsPastItsParent) {
    // The track claims 64 bytes more than the movie holds; the header behind the movie's end
    // would turn the picture if it were read as the track's child.
    Blob track = Track(Tkhd(1, kClockwise));
    // The track's size word is raised by 64 while its content stays the same.
    Blob lying = Be32(static_cast<uint32_t>(track.size() + 64)) + track.substr(4);
    // The movie box holds only the track's 8-byte header, so the track's body lies after the
    // movie's end.
    Blob file = Ftyp() + Box("moov", lying.substr(0, 8)) + lying.substr(8);
    EXPECT_EQ(Orient(file), 2);

    // A header box larger than its track.
    Blob tkhd = Tkhd(1, kClockwise);
    Blob bigHeader = Be32(static_cast<uint32_t>(tkhd.size() + 8)) + tkhd.substr(4);
    // Eight trailing zero bytes keep the oversized header inside the file, so only the parent's
    // bound can reject it.
    EXPECT_EQ(Orient(Ftyp() + Box("moov", Box("trak", bigHeader)) + Blob(8, '\0')), 2);

    // A header too short for its matrix does not borrow the next box's bytes.
    Blob shortHeader = Box("tkhd", Tkhd(1, kIdentity).substr(8, 40));
    // The first track's header has track ID 1 but ends within its first 40 bytes. The result stays
    // 2, so neither the next box's bytes nor the second track's clockwise matrix is used.
    EXPECT_EQ(Orient(Movie(Box("trak", shortHeader) + Track(Tkhd(1, kClockwise)))), 2);
}

TEST(Mp4Orientation, OnlyMovesForwardAndRestoresThePosition) {
    Blob file = Ftyp() + Box("mdat", Blob(300, 'm')) + Movie(Track(Tkhd(7, kIdentity)) + Track(Tkhd(1, kClockwise)));
    ComPtr<ByteStream> stream = ByteStream::FromString(file);
    LARGE_INTEGER at{};
    at.QuadPart = 5;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    // The seek log is cleared after placing the position at 5, so it holds only the walk's own
    // seeks.
    stream->seekTargets.clear();

    // Track 7 comes first and does not match, so the clockwise track 1 behind it decides, giving
    // 6.
    EXPECT_EQ(DetermineMp4Orientation(stream.Get(), 1, 1), 6);
    EXPECT_EQ(stream->position(), 5u);
    ASSERT_GE(stream->seekTargets.size(), 3u);
    // The walk starts with a seek to 0 and ends with a seek back to the caller's position of 5.
    EXPECT_EQ(stream->seekTargets.front(), 0u);
    EXPECT_EQ(stream->seekTargets.back(), 5u);
    // From the third seek to the one before the restore, every target is beyond the last, so boxes
    // are skipped forward and never reread.
    for (size_t i = 2; i + 1 < stream->seekTargets.size(); ++i)
        EXPECT_GT(stream->seekTargets[i], stream->seekTargets[i - 1]) << "seek " << i;
}

TEST(Mp4Orientation, EndsOnAFileOfCountlessTinyBoxes) {
    Blob file;
    // 150000 empty boxes are 1200000 bytes before the movie box, more than the walk is allowed to
    // visit.
    for (int i = 0; i < 150000; ++i) file += Box("free", "");
    file += Box("moov", Track(Tkhd(1, kClockwise)));
    // The walk gives up after a bounded number of boxes instead of reading all of them.
    EXPECT_EQ(Orient(file), 2);
}

}  // namespace
}  // namespace peekora_test
