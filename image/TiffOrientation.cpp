// Reads the Orientation entry of the first image directory of a classic TIFF file.
#include "TiffOrientation.h"

#include "StreamReader.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kClassicMagic = 42;
constexpr uint32_t kHeaderSize = 8;

}  // namespace

bool IsTiffExtension(const std::wstring& extension) {
    return extension == L"tif" || extension == L"tiff";
}

bool ReadTiffOrientation(IStream* stream, uint16_t* orientation) {
    StreamReader reader(stream);
    uint8_t byteOrder[2];
    if (!reader.Read(byteOrder, sizeof byteOrder)) return false;
    bool bigEndian = false;
    if (byteOrder[0] == 'M' && byteOrder[1] == 'M') {
        bigEndian = true;
    } else if (byteOrder[0] != 'I' || byteOrder[1] != 'I') {
        return false;
    }
    uint16_t magic = 0;
    uint32_t directoryOffset = 0;
    // BigTIFF (43) has another directory layout; the picture decoder does not read it either.
    if (!reader.ReadU16(bigEndian, &magic) || magic != kClassicMagic) return false;
    if (!reader.ReadU32(bigEndian, &directoryOffset) || directoryOffset < kHeaderSize) return false;
    if (!reader.Skip(directoryOffset - kHeaderSize)) return false;
    uint16_t entryCount = 0;
    if (!reader.ReadU16(bigEndian, &entryCount)) return false;
    // At most 65535 entries of 12 bytes: the walk is bounded by the count's type, and a short
    // read ends it earlier.
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        uint8_t bytes[12];
        if (!reader.Read(bytes, sizeof bytes)) return false;
        const auto u16 = [&](int at) {
            return static_cast<uint16_t>(bigEndian ? bytes[at] << 8 | bytes[at + 1] : bytes[at + 1] << 8 | bytes[at]);
        };
        if (u16(0) != kOrientationTag) continue;
        // A value of four bytes or less is stored in the entry itself, at its start.
        const uint16_t type = u16(2);
        if (u16(4) == 0 && u16(6) == 0) return false;  // no value at all
        uint32_t value = 0;
        if (type == kTypeShort) {
            value = u16(8);
        } else if (type == kTypeLong) {
            value = bigEndian ? uint32_t{u16(8)} << 16 | u16(10) : uint32_t{u16(10)} << 16 | u16(8);
        } else {
            return false;
        }
        if (value < 1 || value > 8) return false;
        *orientation = static_cast<uint16_t>(value);
        return true;
    }
    return false;
}
