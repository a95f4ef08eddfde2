// Recognition of encoded still pictures by their first bytes, and the picture size their
// headers declare, read before anything is decoded so that absurd sizes are refused early.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace peekora::picture {

// The decoder for the bytes' signature, or AV_CODEC_ID_NONE when no signature matches.
AVCodecID CodecFromSignature(const uint8_t* data, size_t size);

// Width and height as the header of a picture of `codec` declares them. False when the
// format's header is not read here or is too short; the decoder then checks the size.
bool DeclaredSize(AVCodecID codec, const uint8_t* data, size_t size, uint64_t* width, uint64_t* height);

}  // namespace peekora::picture
