// The class identifiers of the system's own thumbnail extractors, which this server answers.
#pragma once

#include "platform/com.h"

namespace peekora::thumbnailers {

// {9DBD2C50-62AD-11D0-B806-00C04FD706EC}: the media extractor.
inline constexpr CLSID kMediaExtractorClass = {
    0x9DBD2C50, 0x62AD, 0x11D0, {0xB8, 0x06, 0x00, 0xC0, 0x4F, 0xD7, 0x06, 0xEC}};
// {C5A40261-CD64-4CCF-84CB-C394DA41D590}: the image extractor.
inline constexpr CLSID kImageExtractorClass = {
    0xC5A40261, 0xCD64, 0x4CCF, {0x84, 0xCB, 0xC3, 0x94, 0xDA, 0x41, 0xD5, 0x90}};

}  // namespace peekora::thumbnailers
