// Format hints for nameless picture streams, from the leading signature or the TGA 2.0 footer.
#include "ImageSniffer.h"

#include <cstdint>
#include <cstring>

#include "StreamReader.h"

namespace {

// Needs the four head bytes: 0x0A first, a version of 0 or 2 to 5, an encoding byte of 1, and 1,
// 2, 4 or 8 bits per pixel.
bool IsPcxHead(const uint8_t* head) {
    const uint8_t version = head[1];
    const uint8_t bitsPerPixel = head[3];
    const bool knownVersion = version == 0 || (version >= 2 && version <= 5);
    const bool knownDepth = bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
    return head[0] == 0x0A && knownVersion && head[2] == 0x01 && knownDepth;
}

// The first match wins, in the order TIFF, PCX, GIF, PNG, then the two-byte BMP and JPEG checks.
const wchar_t* MatchSignature(const uint8_t* head) {
    static const uint8_t kTiffIntel[] = {'I', 'I', 0x2A, 0x00};
    static const uint8_t kTiffMotorola[] = {'M', 'M', 0x00, 0x2A};
    static const uint8_t kBigTiffMotorola[] = {'M', 'M', 0x00, 0x2B};
    static const uint8_t kGif[] = {'G', 'I', 'F', '8'};
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (!memcmp(head, kTiffIntel, 4) || !memcmp(head, kTiffMotorola, 4) || !memcmp(head, kBigTiffMotorola, 4))
        return L"image.tif";
    if (IsPcxHead(head)) return L"image.pcx";
    if (!memcmp(head, kGif, 4)) return L"image.gif";
    if (!memcmp(head, kPng, 4)) return L"image.png";
    if (head[0] == 'B' && head[1] == 'M') return L"image.bmp";
    if (head[0] == 0xFF && head[1] == 0xD8) return L"image.jpg";
    return nullptr;
}

// TGA has no leading signature; version 2.0 files end with this 18-byte footer.
bool HasTgaFooter(StreamReader& reader) {
    static const uint8_t kFooter[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                        'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0x00};
    uint8_t tail[sizeof kFooter];
    // Seeks to 18 bytes before the end; for a shorter stream the seek or the read fails, and the
    // answer is false.
    return reader.Seek(-static_cast<int64_t>(sizeof kFooter), STREAM_SEEK_END) && reader.Read(tail, sizeof tail) &&
           !memcmp(tail, kFooter, sizeof kFooter);
}

}  // namespace

std::wstring GuessImageLocation(IStream* stream) {
    std::wstring location = L"image.unk";
    StreamReader reader(stream);
    uint8_t head[4];
    // A stream shorter than four bytes keeps "image.unk".
    if (reader.Read(head, sizeof head)) {
        if (const wchar_t* hint = MatchSignature(head))
            location = hint;
        else if (HasTgaFooter(reader))
            location = L"image.tga";
    }
    // Rewinds on every path, including after the footer check moved to the end, so the decoder
    // starts reading at offset 0.
    reader.Rewind();
    return location;
}
