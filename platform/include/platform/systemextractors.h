// The system's own thumbnail extractors: the classes that file types name when they keep the
// system's thumbnails, as identifiers and as the registry holds their text (the image extractor's
// in lower case, as the system writes it).
#pragma once

#include "platform/com.h"

namespace peekora {

// {9DBD2C50-62AD-11D0-B806-00C04FD706EC}: the media extractor.
inline constexpr CLSID kSystemMediaExtractorClass = {
    0x9DBD2C50, 0x62AD, 0x11D0, {0xB8, 0x06, 0x00, 0xC0, 0x4F, 0xD7, 0x06, 0xEC}};
inline constexpr const wchar_t* kSystemMediaExtractor = L"{9DBD2C50-62AD-11D0-B806-00C04FD706EC}";

// {C5A40261-CD64-4CCF-84CB-C394DA41D590}: the image extractor.
inline constexpr CLSID kSystemImageExtractorClass = {
    0xC5A40261, 0xCD64, 0x4CCF, {0x84, 0xCB, 0xC3, 0x94, 0xDA, 0x41, 0xD5, 0x90}};
inline constexpr const wchar_t* kSystemImageExtractor = L"{c5a40261-cd64-4ccf-84cb-c394da41d590}";

}  // namespace peekora
