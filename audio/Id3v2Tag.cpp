// ID3v2 picture frames: every length is checked against the bytes that hold it before it is
// used, and every copy (undone unsynchronisation, inflated data) is bounded by its source or by
// kMaxEmbeddedPictureBytes.
#include "Id3v2Tag.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ByteView.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kFooterSize = 10;

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;  // in version 2.2: the whole tag is compressed
constexpr uint8_t kTagFooter = 0x10;

// Version 2.3 frame flags; their extra bytes follow the frame header in this order.
constexpr uint16_t kV3Compressed = 0x0080;  // 4 bytes: the inflated size
constexpr uint16_t kV3Encrypted = 0x0040;   // 1 byte: the method
constexpr uint16_t kV3Grouped = 0x0020;     // 1 byte: the group
// Version 2.4 frame flags, likewise in the order of their extra bytes.
constexpr uint16_t kV4Grouped = 0x0040;     // 1 byte
constexpr uint16_t kV4Encrypted = 0x0004;   // 1 byte
constexpr uint16_t kV4DataLength = 0x0001;  // 4 syncsafe bytes: the inflated size
constexpr uint16_t kV4Compressed = 0x0008;
constexpr uint16_t kV4Unsynchronised = 0x0002;

constexpr uint8_t kFrontCover = 3;
// zlib cannot grow data by more than about this factor: a declared size beyond it is a lie.
constexpr size_t kMaxInflateRatio = 1032;

uint32_t Be32(const uint8_t* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

bool IsSyncSafe(const uint8_t* b) {
    return ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0;
}

uint32_t SyncSafe(const uint8_t* b) {
    return uint32_t{b[0] & 0x7Fu} << 21 | uint32_t{b[1] & 0x7Fu} << 14 | uint32_t{b[2] & 0x7Fu} << 7 | (b[3] & 0x7Fu);
}

// Undoes unsynchronisation: every FF 00 becomes FF. Never longer than its source.
std::vector<uint8_t> Resynchronise(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) ++i;
    }
    return out;
}

// Inflates a zlib stream whose inflated size is declared as `expected`: at most that many bytes
// are made, and the stream must end within them. The output grows step by step as bytes come out
// (a size that lies costs no more than what the stream makes), each step is paid from the
// budget, and the time is looked at between steps.
bool Inflate(const uint8_t* data, size_t size, size_t expected, Id3v2Budget* budget, std::vector<uint8_t>* out) {
    if (expected == 0 || expected > kMaxEmbeddedPictureBytes || size == 0 || expected / kMaxInflateRatio > size + 1)
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    out->clear();
    int result = Z_OK;
    while (result == Z_OK && out->size() < expected) {
        const size_t step = std::min(kId3v2InflateStep, expected - out->size());
        if (step > budget->inflateBytes || budget->TimeIsUp()) break;
        const size_t made = out->size();
        out->resize(made + step);
        z.next_out = out->data() + made;
        z.avail_out = static_cast<uInt>(step);
        result = inflate(&z, Z_NO_FLUSH);
        const size_t madeNow = step - z.avail_out;
        out->resize(made + madeNow);
        budget->inflateBytes -= madeNow;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// Skips a text of the frame's encoding with the zero that ends it (0 and 3 are single-byte,
// 1 and 2 UTF-16). False when the text runs to the end.
bool SkipText(ByteView* at, uint8_t encoding) {
    return at->SkipTerminated(encoding == 1 || encoding == 2 ? 2 : 1);
}

// The body of an APIC frame (or, in version 2.2, a PIC frame): encoding, MIME type (PIC: a
// three-letter format), picture type, description, picture data.
bool ReadPictureBody(const uint8_t* data, size_t size, bool version2, EmbeddedPicture* picture) {
    ByteView at(data, size);
    if (at.size() < 1) return false;
    const uint8_t encoding = at.data()[0];
    if (encoding > 3 || !at.Skip(1)) return false;
    const uint8_t* format = at.data();
    if (version2) {
        if (!at.Skip(3)) return false;
    } else if (!SkipText(&at, 0)) {
        return false;
    }
    if (at.data() - format >= 3 && std::memcmp(format, "-->", 3) == 0) return false;  // a link, not a picture
    if (at.size() < 1) return false;
    const uint8_t type = at.data()[0];
    if (!at.Skip(1) || !SkipText(&at, encoding)) return false;
    if (PictureKindOf(at.data(), at.size()) == PictureKind::None) return false;
    picture->bytes.assign(at.data(), at.data() + at.size());
    picture->front = type == kFrontCover;
    return true;
}

struct FrameLayout {
    int version;          // 2, 3 or 4
    bool unsynchronised;  // every frame (version 2.4)
};

// Undoes what the frame flags of versions 2.3 and 2.4 declare, then reads the picture body.
bool ReadPictureFrame(const FrameLayout& layout, uint16_t flags, const uint8_t* data, size_t size,
                      Id3v2Budget* budget, EmbeddedPicture* picture) {
    ByteView at(data, size);
    bool compressed = false;
    bool unsynchronised = false;
    size_t inflatedSize = 0;
    if (layout.version == 3) {
        if (flags & kV3Encrypted) return false;
        if (flags & kV3Compressed) {
            if (at.size() < 4) return false;
            inflatedSize = Be32(at.data());
            at.Skip(4);
            compressed = true;
        }
        if ((flags & kV3Grouped) && !at.Skip(1)) return false;
    } else if (layout.version == 4) {
        if (flags & kV4Encrypted) return false;
        if ((flags & kV4Grouped) && !at.Skip(1)) return false;
        if (flags & kV4DataLength) {
            if (at.size() < 4 || !IsSyncSafe(at.data())) return false;
            inflatedSize = SyncSafe(at.data());
            at.Skip(4);
        }
        compressed = (flags & kV4Compressed) != 0;
        if (compressed && !(flags & kV4DataLength)) return false;
        unsynchronised = layout.unsynchronised || (flags & kV4Unsynchronised);
    }

    std::vector<uint8_t> resynchronised;
    if (unsynchronised) {
        resynchronised = Resynchronise(at.data(), at.size());
        at = ByteView(resynchronised.data(), resynchronised.size());
    }
    if (!compressed) return ReadPictureBody(at.data(), at.size(), layout.version == 2, picture);
    std::vector<uint8_t> inflated;
    if (!Inflate(at.data(), at.size(), inflatedSize, budget, &inflated)) return false;
    return ReadPictureBody(inflated.data(), inflated.size(), false, picture);
}

// Whether a frame of `frameSize` bytes at the start of `rest` ends where the tag's next thing
// begins: its end, padding, or a frame header whose identifier is four letters or digits.
bool EndsAtBoundary(const ByteView& rest, size_t frameSize) {
    if (frameSize > rest.size()) return false;
    if (frameSize == rest.size()) return true;
    const uint8_t* next = rest.data() + frameSize;
    if (next[0] == 0) return true;
    if (rest.size() - frameSize < 10) return false;
    for (int i = 0; i < 4; ++i)
        if (!((next[i] >= 'A' && next[i] <= 'Z') || (next[i] >= '0' && next[i] <= '9'))) return false;
    return true;
}

// A version 2.4 frame's size, syncsafe as the version says. Some writers put plain sizes
// there: a size that is not syncsafe is read plainly, and so is one whose syncsafe reading
// lands amid the tag where the plain reading lands on the next frame.
size_t Version4FrameSize(const uint8_t* header, ByteView body) {
    const size_t plain = Be32(header + 4);
    if (!IsSyncSafe(header + 4)) return plain;
    const size_t syncSafe = SyncSafe(header + 4);
    if (plain == syncSafe || !body.Skip(10)) return syncSafe;
    return !EndsAtBoundary(body, syncSafe) && EndsAtBoundary(body, plain) ? plain : syncSafe;
}

}  // namespace

bool FindId3v2Picture(const uint8_t* tag, size_t size, EmbeddedPicture* picture, Id3v2Budget* budget) {
    if (!tag || !picture || size < kHeaderSize || std::memcmp(tag, "ID3", 3) != 0) return false;
    Id3v2Budget own;
    if (!budget) budget = &own;
    const int version = tag[3];
    const uint8_t tagFlags = tag[5];
    if (version < 2 || version > 4 || !IsSyncSafe(tag + 6)) return false;
    if (version == 2 && (tagFlags & kTagExtendedHeader)) return false;  // compressed in a way never defined
    const size_t bodySize = SyncSafe(tag + 6);
    if (bodySize > size - kHeaderSize) return false;

    // Version 2.2 and 2.3 unsynchronise the whole tag, version 2.4 each frame.
    std::vector<uint8_t> resynchronised;
    ByteView body(tag + kHeaderSize, bodySize);
    if (version < 4 && (tagFlags & kTagUnsynchronised)) {
        resynchronised = Resynchronise(body.data(), body.size());
        body = ByteView(resynchronised.data(), resynchronised.size());
    }
    if (version > 2 && (tagFlags & kTagExtendedHeader)) {
        if (body.size() < 4) return false;
        // Version 2.3 counts the header without its size field, version 2.4 with it (syncsafe).
        const size_t extended = version == 3 ? size_t{Be32(body.data())} + 4 : SyncSafe(body.data());
        if (extended < 4 || !body.Skip(extended)) return false;
    }

    const FrameLayout layout{version, version == 4 && (tagFlags & kTagUnsynchronised)};
    const size_t frameHeader = version == 2 ? 6 : 10;
    const size_t idSize = version == 2 ? 3 : 4;
    EmbeddedPicture best;
    for (int frames = 0; frames < kMaxId3v2Frames && body.size() >= frameHeader && !budget->TimeIsUp(); ++frames) {
        const uint8_t* header = body.data();
        if (header[0] == 0) break;  // padding
        size_t frameSize = 0;
        uint16_t flags = 0;
        if (version == 2) {
            frameSize = uint32_t{header[3]} << 16 | uint32_t{header[4]} << 8 | header[5];
        } else {
            frameSize = version == 4 ? Version4FrameSize(header, body) : Be32(header + 4);
            flags = static_cast<uint16_t>(header[8] << 8 | header[9]);
        }
        body.Skip(frameHeader);
        if (frameSize > body.size()) break;  // a length that lies ends the walk
        const bool pictureFrame = std::memcmp(header, version == 2 ? "PIC" : "APIC", idSize) == 0;
        if (pictureFrame) {
            EmbeddedPicture found;
            if (ReadPictureFrame(layout, flags, body.data(), frameSize, budget, &found)) {
                KeepPreferredPicture(std::move(found), &best);
                if (best.front) break;
            }
        }
        body.Skip(frameSize);
    }
    if (best.bytes.empty()) return false;
    *picture = std::move(best);
    return true;
}

bool ReadId3v2Picture(IStream* stream, EmbeddedPicture* picture, Id3v2Budget* budget) {
    if (!stream || !picture) return false;
    Id3v2Budget own;
    if (!budget) budget = &own;
    EmbeddedPicture best;
    uint64_t offset = 0;
    std::vector<uint8_t> tag;
    for (int tags = 0; tags < kMaxId3v2Tags && !best.front && !budget->TimeIsUp(); ++tags) {
        std::vector<uint8_t> headerBytes;
        if (!ReadStreamBytes(stream, offset, kHeaderSize, kHeaderSize, &headerBytes)) break;
        const uint8_t* header = headerBytes.data();
        if (std::memcmp(header, "ID3", 3) != 0 || !IsSyncSafe(header + 6)) break;
        // The footer only matters for finding the next tag: a last tag may go without it.
        const size_t length = kHeaderSize + SyncSafe(header + 6);
        if (!ReadStreamBytes(stream, offset, length, kMaxId3v2TagBytes, &tag)) break;
        EmbeddedPicture found;
        if (FindId3v2Picture(tag.data(), tag.size(), &found, budget)) KeepPreferredPicture(std::move(found), &best);
        offset += length + ((header[5] & kTagFooter) ? kFooterSize : 0);
    }
    if (best.bytes.empty()) return false;
    *picture = std::move(best);
    return true;
}
