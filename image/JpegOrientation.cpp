// Walks JPEG application segments up to the first APP1 and reads the Exif orientation there.
#include "JpegOrientation.h"

#include <cstring>

#include "StreamReader.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
// Real files carry a handful of APP segments before the Exif block; the cap keeps a
// stream of empty segments from spinning the walk through the whole file.
constexpr int kMaxSegments = 1024;

bool IsSkippedAppMarker(uint16_t marker) {
    return marker == 0xFFE0 || (marker >= 0xFFE2 && marker <= 0xFFEF);
}

// Positioned just after the APP1 marker.
bool ReadExifOrientation(StreamReader& reader, uint16_t* orientation) {
    uint8_t signature[4];
    if (!reader.Skip(2) || !reader.Read(signature, sizeof signature) || memcmp(signature, "Exif", 4) != 0) return false;
    uint8_t byteOrder[2];
    if (!reader.Skip(2) || !reader.Read(byteOrder, sizeof byteOrder)) return false;
    // Anything but Motorola order is read as Intel order.
    const bool bigEndian = byteOrder[0] == 'M' && byteOrder[1] == 'M';
    uint32_t directoryOffset = 0;
    if (!reader.Skip(2) || !reader.ReadU32(bigEndian, &directoryOffset)) return false;
    // The offset counts from the TIFF header, of which 8 bytes have been read.
    if (directoryOffset > 8 && !reader.Skip(directoryOffset - 8)) return false;
    uint16_t entryCount = 0;
    if (!reader.ReadU16(bigEndian, &entryCount)) return false;
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        uint16_t tag = 0;
        if (!reader.ReadU16(bigEndian, &tag)) return false;
        if (tag == kOrientationTag) {
            uint16_t value = 0;
            if (!reader.Skip(6) || !reader.ReadU16(bigEndian, &value)) return false;
            *orientation = value;
            return true;
        }
        if (!reader.Skip(10)) return false;
    }
    return false;
}

}  // namespace

bool IsJpegExtension(const std::wstring& extension) {
    return extension == L"jpg" || extension == L"jpe" || extension == L"jpeg" || extension == L"jif" ||
           extension == L"jfi" || extension == L"jfif";
}

bool ReadJpegOrientation(IStream* stream, uint16_t* orientation) {
    StreamReader reader(stream);
    if (!reader.Skip(2)) return false;  // the start-of-image marker
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        uint16_t marker = 0;
        if (!reader.ReadU16(true, &marker)) return false;
        if (marker == 0xFFE1) return ReadExifOrientation(reader, orientation);
        if (!IsSkippedAppMarker(marker)) return false;
        uint16_t length = 0;
        // The length counts its own two bytes; a smaller one is damage and ends the walk
        // rather than moving backwards.
        if (!reader.ReadU16(true, &length) || length < 2 || !reader.Skip(length - 2u)) return false;
    }
    return false;
}
