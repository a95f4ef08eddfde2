// Fuzz target for the MPEG-4 track and movie header walk: whatever the boxes say, the walk gives
// back the orientation it was handed or a code from 1 to 8 (the same one whatever it was
// handed), and leaves the stream where it found it.
#include <cstdint>
#include <vector>

#include "FuzzTarget.h"
#include "Mp4Orientation.h"
#include "platform/shell.h"

namespace {

uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at;
    at.QuadPart = ~0ull;
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

bool IsMatrixOrientation(uint16_t orientation) {
    return orientation >= 1 && orientation <= 8;
}

// The walk of track `trackId` handed `given`, from a stream left at `start`.
uint16_t Walk(IStream* stream, uint64_t start, int32_t trackId, uint16_t given) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(start);
    FUZZ_CHECK(SUCCEEDED(stream->Seek(to, STREAM_SEEK_SET, nullptr)));
    const uint16_t orientation = DetermineMp4Orientation(stream, trackId, given);
    FUZZ_CHECK(Position(stream) == start);
    return orientation;
}

using Bytes = std::vector<uint8_t>;

void PutBe32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

Bytes Box(const char (&type)[5], const Bytes& payload) {
    Bytes box;
    PutBe32(box, static_cast<uint32_t>(payload.size() + 8));
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

// The same box with a 64-bit size.
Bytes LargeBox(const char (&type)[5], const Bytes& payload) {
    Bytes box;
    PutBe32(box, 1);
    box.insert(box.end(), type, type + 4);
    PutBe32(box, 0);
    PutBe32(box, static_cast<uint32_t>(payload.size() + 16));
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A version-0 track header: the id at payload offset 12, the matrix at offset 40.
Bytes TrackHeader(uint32_t trackId, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Bytes payload;
    PutBe32(payload, 0x00000007);  // version and flags
    PutBe32(payload, 0);           // creation time
    PutBe32(payload, 0);           // modification time
    PutBe32(payload, trackId);
    payload.resize(payload.size() + 24, 0);  // reserved, duration, reserved, layer, group, volume
    for (uint32_t value : {a, b, 0u, c, d, 0u, 0u, 0u, 0x40000000u}) PutBe32(payload, value);
    PutBe32(payload, 320u << 16);  // width
    PutBe32(payload, 240u << 16);  // height
    return Box("tkhd", payload);
}

constexpr uint32_t kOne = 0x00010000, kMinusOne = 0xFFFF0000;

// A movie header of version 0 (32-bit times) or 1 (64-bit times) with the given matrix.
Bytes MovieHeader(int version, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Bytes payload;
    PutBe32(payload, static_cast<uint32_t>(version) << 24);
    payload.resize(payload.size() + (version == 1 ? 28 : 16) + 16, 0);  // times, scale, duration, rate, volume
    for (uint32_t value : {a, b, 0u, c, d, 0u, 0u, 0u, 0x40000000u}) PutBe32(payload, value);
    payload.resize(payload.size() + 28, 0);
    return Box("mvhd", payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (!stream) return 0;
    // Two orientations that no matrix gives: a walk that decides nothing must return each as
    // it was; one that decides must return the same code for both.
    for (const uint64_t start : {uint64_t{0}, uint64_t{size / 2}}) {
        for (const int32_t trackId : {1, 2}) {
            const uint16_t first = Walk(stream, start, trackId, 9);
            const uint16_t second = Walk(stream, start, trackId, 0);
            FUZZ_CHECK((first == 9 && second == 0) || (first == second && IsMatrixOrientation(first)));
        }
    }
    FUZZ_CHECK(DetermineMp4Orientation(nullptr, 1, 7) == 7);
    stream->Release();
    return 0;
}

// Box trees with the track header at the right depth: each matrix, a second track, boxes to skip
// before and between, 64-bit sizes, and movie headers of both versions before and after the track.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const Bytes ftyp = Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'm', 'p', '4', '1'});
    const Bytes upright = TrackHeader(1, kOne, 0, 0, kOne);
    const Bytes clockwise = TrackHeader(1, 0, kOne, kMinusOne, 0);
    const Bytes anticlockwise = TrackHeader(2, 0, kMinusOne, kOne, 0);
    const Bytes upsideDown = TrackHeader(1, kMinusOne, 0, 0, kMinusOne);
    const Bytes skewed = TrackHeader(1, kOne, kOne, 0, kOne);
    const Bytes mdhd = Box("mdia", Box("mdhd", Bytes(24, 0)));
    return {
        Concat({ftyp, Box("moov", Box("trak", upright))}),
        Concat({ftyp, Box("free", Bytes(16, 0)),
                Box("moov", Concat({Box("mvhd", Bytes(100, 0)), Box("trak", clockwise)}))}),
        Concat({ftyp, Box("moov", Concat({Box("trak", Concat({mdhd, anticlockwise})), Box("trak", upsideDown)}))}),
        Concat({ftyp, LargeBox("moov", LargeBox("trak", clockwise)), Box("mdat", Bytes(32, 0x55))}),
        Concat({ftyp, Box("moov", Box("trak", skewed))}),
        Concat({ftyp, Box("mdat", Bytes(40, 0)), Box("moov", Box("trak", Box("edts", Bytes(8, 0))))}),
        Concat({ftyp, Box("moov", Concat({MovieHeader(0, 0, kOne, kMinusOne, 0), Box("trak", upright)}))}),
        Concat({ftyp, Box("moov", Concat({Box("trak", TrackHeader(1, kMinusOne, 0, 0, kOne)),
                                          MovieHeader(1, 0, kMinusOne, kOne, 0)}))}),
    };
}
