// WavPack files may begin with a program stub (a self-extracting player); FFmpeg has to see
// the file from its first block header on.
#pragma once

#include <cstdint>

#include "platform/objidl.h"

// The first block header "wvpk" that lies wholly within the first 1,048,575 bytes from the
// stream's current position. The stream is left at the header and its offset is returned; without
// one, the stream is rewound to 0 and 0 is returned. Reads in blocks, never byte by byte.
int64_t SkipToWavPackBlock(IStream* stream);

// How far the search looks: a header must end before the mebibyte is complete.
inline constexpr int64_t kWavPackSearchLimit = (1 << 20) - 1;
