// ASF header walk for WM/Picture: every object, attribute and picture length is checked against
// the bytes of the object that holds it, and every loop is bounded by a count limit as well.
#include "AsfPicture.h"

#include <cstring>

#include "ByteView.h"

namespace {

using Guid = uint8_t[16];

// GUIDs as they are stored (the first three fields little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

constexpr size_t kObjectHeader = 24;           // GUID and 64-bit size
constexpr size_t kHeaderObjectFields = 6;      // object count and two reserved bytes
constexpr size_t kHeaderExtensionFields = 22;  // reserved GUID, reserved 16 bits, data size
constexpr uint16_t kByteArray = 1;
constexpr uint8_t kFrontCover = 3;
// "WM/Picture" in UTF-16LE with its terminating zero unit (the literal's own zero is its last byte).
constexpr char kPictureName[] = "W\0M\0/\0P\0i\0c\0t\0u\0r\0e\0\0";
constexpr size_t kPictureNameSize = sizeof(kPictureName);
static_assert(kPictureNameSize == 22);

bool IsGuid(const uint8_t* at, const Guid& guid) {
    return std::memcmp(at, guid, sizeof(Guid)) == 0;
}

bool IsPictureName(const ByteView& name) {
    return name.size() == kPictureNameSize && std::memcmp(name.data(), kPictureName, kPictureNameSize) == 0;
}

// A WM/Picture value: picture type, 32-bit data size, MIME type and description (UTF-16LE,
// each ended by a zero unit), then the data.
void ReadPictureValue(ByteView value, EmbeddedPicture* best) {
    uint8_t type = 0;
    uint32_t dataSize = 0;
    if (!value.ReadLe(&type) || !value.ReadLe(&dataSize) || !value.SkipTerminated(2) || !value.SkipTerminated(2))
        return;
    if (dataSize == 0 || dataSize > value.size()) return;
    if (PictureKindOf(value.data(), dataSize) == PictureKind::None) return;
    EmbeddedPicture found;
    found.bytes.assign(value.data(), value.data() + dataSize);
    found.front = type == kFrontCover;
    KeepPreferredPicture(std::move(found), best);
}

// The attributes of an extended content description (name length, name, type, 16-bit value
// length, value) or of a metadata or metadata-library object (language or reserved, stream,
// name length, type, 32-bit value length, name, value), each list led by its count.
enum class AttributeLayout { ContentDescription, Metadata };

bool ReadAttribute(ByteView* object, AttributeLayout layout, uint16_t* type, ByteView* name, ByteView* value) {
    uint16_t nameLength = 0;
    if (layout == AttributeLayout::ContentDescription) {
        uint16_t valueLength = 0;
        return object->ReadLe(&nameLength) && object->Take(nameLength, name) && object->ReadLe(type) &&
               object->ReadLe(&valueLength) && object->Take(valueLength, value);
    }
    uint32_t valueLength = 0;
    return object->Skip(4) && object->ReadLe(&nameLength) && object->ReadLe(type) && object->ReadLe(&valueLength) &&
           object->Take(nameLength, name) && object->Take(valueLength, value);
}

void ReadAttributes(ByteView object, AttributeLayout layout, EmbeddedPicture* best) {
    uint16_t count = 0;
    if (!object.ReadLe(&count)) return;
    for (uint32_t i = 0; i < count && i < kMaxAsfAttributes && !best->front; ++i) {
        uint16_t type = 0;
        ByteView name;
        ByteView value;
        if (!ReadAttribute(&object, layout, &type, &name, &value)) return;
        if (type == kByteArray && IsPictureName(name)) ReadPictureValue(value, best);
    }
}

// Walks `count` objects (at most kMaxAsfHeaderObjects) and hands each one's content to `visit`.
template <typename Visit>
void WalkObjects(ByteView objects, uint32_t count, const Visit& visit) {
    for (uint32_t i = 0; i < count && i < kMaxAsfHeaderObjects && objects.size() >= kObjectHeader; ++i) {
        const uint8_t* guid = objects.data();
        objects.Skip(sizeof(Guid));
        uint64_t objectSize = 0;
        objects.ReadLe(&objectSize);
        ByteView content;
        if (objectSize < kObjectHeader || objectSize - kObjectHeader > objects.size() ||
            !objects.Take(static_cast<size_t>(objectSize - kObjectHeader), &content))
            return;
        if (!visit(guid, content)) return;
    }
}

}  // namespace

bool FindAsfPicture(const uint8_t* header, size_t size, EmbeddedPicture* picture) {
    if (!header || !picture || size < kObjectHeader + kHeaderObjectFields || !IsGuid(header, kHeaderObject))
        return false;
    ByteView reader(header + sizeof(Guid), size - sizeof(Guid));
    uint64_t headerSize = 0;
    uint32_t count = 0;
    reader.ReadLe(&headerSize);
    if (headerSize < kObjectHeader + kHeaderObjectFields || headerSize > size) return false;
    reader = ByteView(header + kObjectHeader, static_cast<size_t>(headerSize) - kObjectHeader);
    reader.ReadLe(&count);
    reader.Skip(2);

    EmbeddedPicture best;
    WalkObjects(reader, count, [&](const uint8_t* guid, ByteView content) {
        if (IsGuid(guid, kExtendedContentDescription)) {
            ReadAttributes(content, AttributeLayout::ContentDescription, &best);
        } else if (IsGuid(guid, kHeaderExtension)) {
            uint32_t dataSize = 0;
            ByteView data;
            if (content.Skip(kHeaderExtensionFields - 4) && content.ReadLe(&dataSize) &&
                content.Take(dataSize, &data)) {
                WalkObjects(data, kMaxAsfHeaderObjects, [&](const uint8_t* inner, ByteView innerContent) {
                    if (IsGuid(inner, kMetadata) || IsGuid(inner, kMetadataLibrary))
                        ReadAttributes(innerContent, AttributeLayout::Metadata, &best);
                    return !best.front;
                });
            }
        }
        return !best.front;
    });
    if (best.bytes.empty()) return false;
    *picture = std::move(best);
    return true;
}

bool ReadAsfPicture(IStream* stream, EmbeddedPicture* picture) {
    if (!stream || !picture) return false;
    std::vector<uint8_t> head;
    if (!ReadStreamBytes(stream, 0, kObjectHeader, kObjectHeader, &head) || !IsGuid(head.data(), kHeaderObject))
        return false;
    uint64_t headerSize = 0;
    for (size_t i = 0; i < 8; ++i) headerSize |= uint64_t{head[16 + i]} << (8 * i);
    if (headerSize > kMaxAsfHeaderBytes) return false;
    std::vector<uint8_t> header;
    if (!ReadStreamBytes(stream, 0, static_cast<size_t>(headerSize), kMaxAsfHeaderBytes, &header)) return false;
    return FindAsfPicture(header.data(), header.size(), picture);
}
