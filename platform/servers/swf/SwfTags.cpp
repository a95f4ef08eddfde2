// The tag walk: a 16-bit code-and-length word (code in the upper ten bits), with a 32-bit length
// following when the six-bit length says 63. A length past the end ends the walk.
#include "SwfTags.h"

namespace swf {

TagList ScanTags(std::span<const uint8_t> bytes, size_t maxTags) {
    TagList list;
    size_t at = 0;
    while (true) {
        if (list.tags.size() >= maxTags || bytes.size() - at < 2) {
            list.truncated = true;
            break;
        }
        const uint16_t word = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        const uint16_t code = word >> 6;
        size_t length = word & 0x3F;
        if (length == 0x3F) {
            if (bytes.size() - at < 4) {
                list.truncated = true;
                break;
            }
            length = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (size_t{bytes[at + 3]} << 24);
            at += 4;
        }
        if (length > bytes.size() - at) {
            list.truncated = true;
            break;
        }
        if (code == kEnd) break;
        if (code == kShowFrame) list.showFrames.push_back(static_cast<uint32_t>(list.tags.size()));
        list.tags.push_back(Tag{code, bytes.subspan(at, length)});
        at += length;
    }
    return list;
}

}  // namespace swf
