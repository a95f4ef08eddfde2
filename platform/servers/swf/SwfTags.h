// The tags of a timeline (the movie's or a sprite's): where each lies and where its frames end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace swf {

enum TagCode : uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kFreeCharacter = 3,
    kPlaceObject = 4,
    kRemoveObject = 5,
    kDefineBits = 6,
    kDefineButton = 7,
    kJpegTables = 8,
    kSetBackgroundColor = 9,
    kDefineFont = 10,
    kDefineText = 11,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kDefineText2 = 33,
    kDefineButton2 = 34,
    kDefineBitsJpeg3 = 35,
    kDefineEditText = 37,
    kDefineBitsLossless2 = 36,
    kDefineSprite = 39,
    kDefineMorphShape = 46,
    kDefineFont2 = 48,
    kDefineVideoStream = 60,
    kVideoFrame = 61,
    kPlaceObject3 = 70,
    kDefineFont3 = 75,
    kDefineShape4 = 83,
    kDefineMorphShape2 = 84,
    kDefineBitsJpeg4 = 90,
};

inline bool IsShapeTag(uint16_t code) {
    return code == kDefineShape || code == kDefineShape2 || code == kDefineShape3 || code == kDefineShape4;
}

inline bool IsMorphTag(uint16_t code) {
    return code == kDefineMorphShape || code == kDefineMorphShape2;
}
inline bool IsButtonTag(uint16_t code) {
    return code == kDefineButton || code == kDefineButton2;
}

inline bool IsFontTag(uint16_t code) {
    return code == kDefineFont || code == kDefineFont2 || code == kDefineFont3;
}
inline bool IsTextTag(uint16_t code) {
    return code == kDefineText || code == kDefineText2 || code == kDefineEditText;
}

struct Tag {
    uint16_t code = 0;
    std::span<const uint8_t> data;
};

struct TagList {
    std::vector<Tag> tags;
    // Index of each ShowFrame tag: frame n is drawn after the tags before showFrames[n].
    std::vector<uint32_t> showFrames;
    // The tags stopped without an End tag (cut, or a length past the end, or too many).
    bool truncated = false;
};

// Reads tags until End, the end of the bytes, or `maxTags`.
TagList ScanTags(std::span<const uint8_t> bytes, size_t maxTags);

}  // namespace swf
